// Secrets kept for programs, the keeper's keys and the sealed vault. Every
// command is reserved for the main window and forwards one request. Secret
// values pass through as the page's base64 text: nothing here decodes, checks,
// logs or keeps them.
#include "commands/forward.hpp"

namespace kestrune::commands {
namespace {

using enum WindowRule;

// Most rows carry the page's key straight to a field of the same meaning. The exceptions are
// keeper_allow and keeper_revoke, which both read "id" but fill request and grant respectively, so
// the two must not be swapped or merged. Arguments read with maybe may be left out by the page;
// those read with need may not.
const Forward kSecretForwards[] = {
    {"secrets_overview", Main, plain<req::SecretsOverview>},
    {"secrets_put", Main,
     [](Args& a) -> Request {
         // serviceId is the only optional argument. The fields are read in the order written,
         // target first and valueB64 last.
         return req::SecretsPut{.target = a.need<Text>("target"),
                                .service_id = a.maybe<Text>("serviceId"),
                                .program = a.need<Text>("program"),
                                .name = a.need<Text>("name"),
                                .value_b64 = a.need<Text>("valueB64")};
     }},
    {"secrets_remove", Main,
     [](Args& a) -> Request {
         // These are the same four fields that secrets_put sends beside its value, with the same
         // optional serviceId. Keep the two rows in step, so that what was stored under a set of
         // names can be removed with the same set.
         return req::SecretsRemove{.target = a.need<Text>("target"),
                                   .service_id = a.maybe<Text>("serviceId"),
                                   .program = a.need<Text>("program"),
                                   .name = a.need<Text>("name")};
     }},
    {"secrets_retry", Main, plain<req::SecretsRetry>},
    {"secrets_start_over", Main, plain<req::SecretsStartOver>},
    {"secrets_forget", Main,
     [](Args& a) -> Request { return req::SecretsForget{.service_id = a.need<Text>("serviceId")}; }},
    {"keeper_state", Main, plain<req::KeeperState>},
    {"keeper_set", Main, [](Args& a) -> Request { return req::KeeperSet{.enabled = a.need<bool>("enabled")}; }},
    {"keeper_key_create", Main,
     [](Args& a) -> Request {
         // kind is forwarded as text, so a new kind needs no change in this row.
         return req::KeeperKeyCreate{.name = a.need<Text>("name"), .kind = a.need<Text>("kind")};
     }},
    {"keeper_key_remove", Main,
     [](Args& a) -> Request { return req::KeeperKeyRemove{.name = a.need<Text>("name")}; }},
    {"keeper_audit", Main,
     [](Args& a) -> Request { return req::KeeperAudit{.limit = a.maybe<std::uint64_t>("limit")}; }},
    // The page's `id` is the key-holder request being allowed.
    {"keeper_allow", Main,
     [](Args& a) -> Request { return req::KeeperAllow{.request = a.need<Text>("id"), .once = a.need<bool>("once")}; }},
    // The page's `id` is the standing permission being taken back.
    {"keeper_revoke", Main, [](Args& a) -> Request { return req::KeeperRevoke{.grant = a.need<Text>("id")}; }},
    {"keeper_unstop", Main,
     [](Args& a) -> Request {
         // Both names are needed: the request speaks of one program on one machine, and no default
         // machine is filled in.
         return req::KeeperUnstop{.program = a.need<Text>("program"), .machine = a.need<Text>("machine")};
     }},
    {"vault_status", Main, plain<req::VaultStatus>},
    {"vault_runs", Main, [](Args& a) -> Request { return req::VaultRuns{.limit = a.maybe<std::uint32_t>("limit")}; }},
    {"vault_kept", Main, plain<req::VaultKept>},
    {"vault_key", Main, [](Args& a) -> Request { return req::VaultKey{.holder = a.maybe<Text>("holder")}; }},
    {"vault_put", Main,
     [](Args& a) -> Request {
         // allow and confirmed travel as two separate lists and are not compared here. For
         // example, allow ["a", "b"] with confirmed ["a"] is forwarded just so, and judging the
         // difference is left to the service.
         return req::VaultPut{.program = a.need<Text>("program"),
                              .name = a.need<Text>("name"),
                              .value_b64 = a.need<Text>("valueB64"),
                              .allow = a.need<TextList>("allow"),
                              .confirmed = a.need<TextList>("confirmed")};
     }},
    {"vault_allow", Main,
     [](Args& a) -> Request {
         // The fields match vault_put except that there is no value, so the lists can be sent
         // again without the page having to hold the secret.
         return req::VaultAllow{.program = a.need<Text>("program"),
                                .name = a.need<Text>("name"),
                                .allow = a.need<TextList>("allow"),
                                .confirmed = a.need<TextList>("confirmed")};
     }},
    {"vault_preview", Main,
     [](Args& a) -> Request {
         // A preview takes the proposed allow list but no confirmed list, so the page can ask
         // before it has anything confirmed to send.
         return req::VaultPreview{
             .program = a.need<Text>("program"), .name = a.need<Text>("name"), .allow = a.need<TextList>("allow")};
     }},
};

}  // namespace

// Every command in this group comes from the table, so there is no body of its own to keep in step
// with it.
std::vector<CommandEntry> secrets_commands() { return forward_entries(kSecretForwards); }

}  // namespace kestrune::commands
