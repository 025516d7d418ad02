// The arguments of a launch, which the desktop fills with links opened
// anywhere. Input: the arguments after the program's name, separated by NUL.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "shell/gtk/gtk_environment.hpp"
#include "support/utf8.hpp"

using namespace kestrune;
using namespace kestrune::shell::gtk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view kScheme = "kestrune";
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"kestrune"};
    for (;;) {
        auto nul = input.find('\0');
        args.emplace_back(input.substr(0, nul));
        if (nul == std::string_view::npos) break;
        input.remove_prefix(nul + 1);
    }

    auto links = links_from_args(args, kScheme);
    auto notes = dropped_link_notes(args, kScheme);
    FUZZ_CHECK(links.size() <= kMaxLinksPerLaunch);
    // Links are taken in order, each a whole argument of this scheme.
    std::size_t next = 1;
    for (const auto& link : links) {
        while (next < args.size() && args[next] != link) ++next;
        FUZZ_CHECK(next < args.size());
        ++next;
        FUZZ_CHECK(link.size() <= kMaxLinkBytes && valid_utf8(link));
        FUZZ_CHECK(link.size() > kScheme.size() + 1 && link[kScheme.size()] == ':');
        for (std::size_t i = 0; i < kScheme.size(); ++i) {
            FUZZ_CHECK(std::tolower(static_cast<unsigned char>(link[i])) == kScheme[i]);
        }
    }
    // Every argument of the scheme is either taken or named in a note, and a
    // note says which and why without repeating the argument.
    std::size_t of_scheme = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::vector<std::string> one{args[0], args[i]};
        auto taken = links_from_args(one, kScheme).size();
        auto dropped = dropped_link_notes(one, kScheme).size();
        FUZZ_CHECK(taken + dropped <= 1);
        of_scheme += taken + dropped;
    }
    FUZZ_CHECK(links.size() + notes.size() == of_scheme);
    for (const auto& note : notes) {
        FUZZ_CHECK(note.starts_with("dropped the link in argument "));
        FUZZ_CHECK(note.size() < 160);
    }
    return 0;
}
