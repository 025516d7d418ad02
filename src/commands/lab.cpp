// The model lab: studio runs, training jobs and publishing. Every command is
// reserved for the main window and forwards one request; progress comes back
// as service events, not through these commands.
#include "commands/forward.hpp"

namespace kestrune::commands {
namespace {

using enum WindowRule;

// Each row gives the command name the page uses, the window rule, a function that builds the
// request from the page's arguments and, where needed, the form of the reply. Rows with plain<...>
// read no arguments; rows with list_member name the one reply member the page wants. The page's
// keys are camelCase and the request's fields snake_case, so a key such as "jobId" must stay as
// the page spells it. Rows are kept in alphabetical order.
const Forward kLabForwards[] = {
    {"pictures_accept_license", Main,
     [](Args& a) -> Request {
         // Initialisers in braces run left to right, so name is read before license, and
         // reordering the fields changes the order of the reads.
         return req::ModelsPictures{.name = a.need<Text>("name"), .license = a.need<Text>("license")};
     }},
    {"publish_cancel", Main, [](Args& a) -> Request { return req::PublishCancel{.job_id = a.need<Text>("jobId")}; }},
    {"publish_list", Main, plain<req::PublishList>},
    {"publish_start", Main,
     [](Args& a) -> Request { return req::PublishStart{.params = a.record<protocol::PublishStartParams>("params")}; }},
    {"publish_visibility", Main,
     [](Args& a) -> Request {
         // The visibility is forwarded as text; this row compares it with no list of permitted
         // values.
         return req::PublishVisibility{.name = a.need<Text>("name"), .visibility = a.need<Text>("visibility")};
     }},
    {"publish_withdraw", Main, [](Args& a) -> Request { return req::PublishWithdraw{.name = a.need<Text>("name")}; }},
    {"studio_cancel", Main, [](Args& a) -> Request { return req::StudioCancel{.run_id = a.need<Text>("runId")}; }},
    {"studio_chat", Main,
     [](Args& a) -> Request { return req::StudioChat{.params = a.record<protocol::StudioChatParams>("params")}; }},
    {"studio_decide", Main,
     [](Args& a) -> Request { return req::StudioDecide{.params = a.record<protocol::StudioDecideParams>("params")}; }},
    {"studio_engine", Main, plain<req::StudioEngine>},
    {"studio_image", Main,
     [](Args& a) -> Request { return req::StudioImage{.params = a.record<protocol::StudioImageParams>("params")}; }},
    {"studio_models", Main, plain<req::StudioModels>},
    {"studio_runs", Main, plain<req::StudioRuns>, list_member("runs")},
    {"train_bases", Main, plain<req::TrainBases>, list_member("bases")},
    {"train_get", Main, [](Args& a) -> Request { return req::TrainGet{.job_id = a.need<Text>("jobId")}; }},
    {"train_inspect", Main,
     [](Args& a) -> Request { return req::TrainInspect{.params = a.record<protocol::TrainInspectParams>("params")}; }},
    {"train_list", Main, plain<req::TrainList>, list_member("jobs")},
    {"train_resume", Main, [](Args& a) -> Request { return req::TrainResume{.job_id = a.need<Text>("jobId")}; }},
    {"train_rm", Main,
     [](Args& a) -> Request {
         // deleteFiles is read with need, not maybe, so this row makes up no default for whether
         // files go with the job.
         return req::TrainRm{.job_id = a.need<Text>("jobId"), .delete_files = a.need<bool>("deleteFiles")};
     }},
    {"train_start", Main,
     [](Args& a) -> Request { return req::TrainStart{.params = a.record<protocol::TrainStartParams>("params")}; }},
    {"train_stop", Main, [](Args& a) -> Request { return req::TrainStop{.job_id = a.need<Text>("jobId")}; }},
};

}  // namespace

// The table is the whole command set here, so adding a row is enough to add a command;
// machine_commands and trust_commands also append bodies written by hand.
std::vector<CommandEntry> lab_commands() { return forward_entries(kLabForwards); }

}  // namespace kestrune::commands
