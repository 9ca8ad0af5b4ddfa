/*
 * Checks how a backend description is chosen, refused and reported, and that the README, the error
 * texts and the table agree. A description goes through kesta_ext_use_backend, which returns 1 or
 * 0; the tests then read the error, the description in force and the number of ports. The chosen
 * backend is shared by the whole library, so the tests that choose one first make a SimMachine.
 * Layered descriptions are read from the left, with a fault layer handing the rest on to the
 * backend under it.
 */
#include "fresh_media.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "port/backend_choice.h"
#include "port/port_table.h"
#include "port/sim_device_kinds.h"
#include "program_paths.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using testing_support::SimMachine;

// Returns what stands between the two markers, without the newline after the first. If a marker is
// missing, the text returned in its place shows up in the failed comparison and tells the reader
// why.
std::string readme_backends() {
    std::ifstream in(KESTA_README);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::string open = "<!-- backends -->\n";
    const std::size_t start = all.find(open);
    const std::size_t end = all.find("<!-- end of backends -->");
    if (start == std::string::npos || end == std::string::npos) return "(no backend list in the README)";
    return all.substr(start + open.size(), end - start - open.size());
}

TEST(BackendTable, TheReadmeListsWhatTheTableHolds) {
    EXPECT_EQ(readme_backends(), kesta_ext_backend_help());
    for (const kesta::port::BackendEntry& entry : kesta::port::backend_table()) {
        // The table's form has to appear in backquotes, so a longer form that merely contains it
        // does not count.
        EXPECT_NE(std::string(kesta_ext_backend_help()).find("`" + std::string(entry.form) + "`"), std::string::npos);
    }
}

TEST(BackendTable, AnUnknownNameListsTheTable) {
    SimMachine machine;
    EXPECT_EQ(kesta_ext_use_backend("parallel:0x378"), 0);
    const std::string error = kesta_ext_backend_error();
    EXPECT_NE(error.find("unknown backend 'parallel:0x378'"), std::string::npos) << error;
    for (const kesta::port::BackendEntry& entry : kesta::port::backend_table()) {
        EXPECT_NE(error.find(std::string(entry.name)), std::string::npos) << error;
    }
}

TEST(BackendTable, EveryEmulatedKindIsAccepted) {
    SimMachine machine;
    for (const kesta::port::SimDeviceKind& kind : kesta::port::sim_device_kinds()) {
        const std::string description = "sim:0x278=" + std::string(kind.name);
        ASSERT_EQ(kesta_ext_use_backend(description.c_str()), 1) << description << ": " << kesta_ext_backend_error();
        EXPECT_EQ(ppGetNumberOfPorts(), 1) << description;
        // Every kind gives one port, but only y25 and y35 answer as a player, so Y25_Detect has to
        // return something other than 1 for the rest.
        EXPECT_EQ(Y25_Detect() == 1, kind.name == "y25" || kind.name == "y35") << description;
    }
    EXPECT_EQ(kesta_ext_use_backend("sim:0x278=dock"), 0);
    // The error has to list the kinds that are accepted, in the wording of sim_device_kind_names,
    // so a new kind appears in it without a change here.
    EXPECT_NE(std::string(kesta_ext_backend_error()).find("use " + kesta::port::sim_device_kind_names()),
              std::string::npos);
}

// The reason is only a part of the expected error, so the text around it may change.
struct Refused {
    const char* description;
    const char* reason;
};

// A description the library cannot use leaves no ports at all ("none"), so
// that a tool says the description is at fault rather than that no player
// answers; faults over such a description are no ports either.
TEST(BackendTable, ParametersABackendDoesNotTakeAreRefused) {
    SimMachine machine;
    // Bases are compared as numbers, so 0x378 and 0x0378 are the same port, while the error
    // repeats the spelling that was given. In the nested fault case both layers are accepted and
    // the complaint comes from sim, whose port lacks its kind.
    const Refused refused[] = {
        {"ppdev:/dev/parport0", "ppdev takes no parameters"},
        {"direct:0x378", "direct takes no parameters"},
        {"fault:seed=7", "fault needs OPTION=VALUE,...:BACKEND"},
        {"fault:explode=1:sim:0x378=y35", "unknown fault option 'explode'"},
        {"fault:remove_after=soon:sim:0x378=y35", "fault option 'remove_after=soon' needs a number"},
        {"fault:seed=7:parallel", "unknown backend 'parallel'"},
        {"fault:seed=7:", "unknown backend ''"},
        {"fault:seed=7:fault:drop_at=1:sim:0x378", "BASE=KIND"},
        {"sim:0x378=y35;0x378=empty", "port 0x378 is given twice"},
        {"sim:0x378=y35;0x0378=y25", "port 0x0378 is given twice"},
        {"sim:0x378=y35;=y25", "'' is not a port base address"},
        {"sim:0x378y=y35", "'0x378y' is not a port base address"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(kesta_ext_use_backend(r.description), 0) << r.description;
        EXPECT_NE(std::string(kesta_ext_backend_error()).find(r.reason), std::string::npos)
            << r.description << " gave: " << kesta_ext_backend_error();
        EXPECT_STREQ(kesta_ext_backend_description(), "none") << r.description;
        EXPECT_EQ(ppGetNumberOfPorts(), 0) << r.description;
    }
}

TEST(BackendTable, AFaultLayerPullsThePlayerAfterItsAccesses) {
    SimMachine machine;
    // The accesses made by Y25_Detect count towards the 4000 as well as those of the page reads.
    ASSERT_EQ(kesta_ext_use_backend("fault:seed=7,remove_after=4000:sim:0x378=y25"), 1) << kesta_ext_backend_error();
    EXPECT_EQ(std::string(kesta_ext_backend_description()), "fault(seed=7,remove_after=4000) over sim: 0x378=y25:(in memory)");
    std::vector<std::uint8_t> page(528);
    EXPECT_EQ(Y25_Detect(), 1);
    EXPECT_EQ(Y25_ReadPage(0x378, 0, 0, page.data(), 0), 1);
    int reads = 0;
    while (Y25_ReadPage(0x378, 0, 0, page.data(), 0) == 1) ++reads;
    // The first read above succeeded and at most two more may, so the fourth read at the latest
    // has to meet the removal. Without a removal the loop above would not end.
    EXPECT_LT(reads, 3) << "the 4000th access pulls the player for good";
    // One more read after the first failure shows that the player stays away and that it was no
    // passing error.
    EXPECT_EQ(Y25_ReadPage(0x378, 0, 0, page.data(), 0), 0);
}

TEST(BackendTable, TheDirectBackendAsksForTheCandidatePorts) {
    // Granted (root with CAP_SYS_RAWIO), it drives exactly the candidates;
    // refused, the refusal names the first of them.
    SimMachine machine;
    std::string bases;
    // Joins the bases in table order, as in "0x378, 0x278", which is the form the backend's
    // description uses.
    for (const std::uint16_t base : kesta::port::candidate_bases) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%x", unsigned{base});
        bases += (bases.empty() ? "" : ", ") + std::string(text);
    }
    // The outcome depends on the rights of the process that runs the test, so both answers are
    // accepted and each is checked in its own way.
    if (kesta_ext_use_backend("direct") == 1) {
        EXPECT_EQ(std::string(kesta_ext_backend_description()), "direct: " + bases);
    } else {
        // Five characters are the first base alone, "0x" and three hex digits, since the refusal
        // comes at the first port asked for.
        EXPECT_NE(std::string(kesta_ext_backend_error()).find("ioperm " + bases.substr(0, 5)), std::string::npos)
            << kesta_ext_backend_error();
    }
}

}  // namespace
