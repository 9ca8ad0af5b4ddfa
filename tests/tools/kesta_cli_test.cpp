// The kesta command run as a user runs it, on an emulated player image.
#include "fresh_media.h"
#include "player_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CommandRun {
    int status;
    std::string output;  // stdout and stderr together
};

class KestaCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run in parallel processes: each has an image of its own.
        image_ = (std::filesystem::path(::testing::TempDir()) / ("cli_player_" + std::to_string(::getpid()) + ".kimg")).string();
        std::filesystem::remove(image_);
        auto store = sim::create_media_image(image_, {.kind = sim::PlayerKind::y35, .chip_code = 0x9875});
        const std::uint16_t b = store->layout().media_base;
        const auto at = [b](int entry) { return static_cast<std::uint16_t>(b + entry); };
        sim::write_file(*store, {.link_block = at(6), .type = 'm', .name = "first song.mp3", .file_length = 3000,
                                 .image_block = at(2047), .data_blocks = {at(2046)}},
                        std::vector<std::uint8_t>(3000, 7));
        sim::write_file(*store, {.link_block = at(7), .type = 'e', .name = "notes.txt", .file_length = 10,
                                 .image_block = at(2045), .data_blocks = {at(2044)}},
                        std::vector<std::uint8_t>(10, 8));
    }

    // `environment`: assignments for `env` ahead of the command.
    CommandRun kesta(const std::string& arguments, const std::string& input = "", const std::string& environment = "") {
        const std::string command = "printf '" + input + "' | env " + environment + " KESTA_PORTS='sim:0x378=y35:" +
                                    image_ + "' " + KESTA_CLI_BINARY + " " + arguments + " 2>&1";
        CommandRun run{-1, {}};
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return run;
        std::array<char, 4096> chunk{};
        while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) run.output += chunk.data();
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::vector<std::string> names_on_player() {
        sim::NandStore store(sim::ImageFile::open(image_));
        EXPECT_EQ(sim::check_files(store), std::vector<std::string>{});
        std::vector<std::string> names;
        for (const auto& view : sim::list_files(store)) names.push_back(view.file.name);
        return names;
    }

    std::string image_;
};

TEST_F(KestaCli, ListsFilesAsTextAndJson) {
    const CommandRun ls = kesta("ls");
    EXPECT_EQ(ls.status, 0) << ls.output;
    EXPECT_NE(ls.output.find("   0  mp3       3000  first song.mp3"), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find("   1  etc         10  notes.txt"), std::string::npos) << ls.output;
    const CommandRun json = kesta("ls --json");
    EXPECT_NE(json.output.find("{\"index\": 1, \"handle\": 12295, \"name\": \"notes.txt\", \"type\": \"etc\", \"size\": 10}"),
              std::string::npos)
        << json.output;
    const CommandRun info = kesta("info");
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Y35"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("0x9875"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("files:        2"), std::string::npos) << info.output;
}

TEST_F(KestaCli, RenamesDeletesAndFormats) {
    EXPECT_EQ(kesta("mv notes.txt todo.txt").status, 0);
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"first song.mp3", "todo.txt"}));

    const CommandRun missing = kesta("rm nothing.mp3");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("File not found."), std::string::npos) << missing.output;

    EXPECT_EQ(kesta("rm 0").status, 0);
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"todo.txt"}));

    EXPECT_EQ(kesta("format", "no\\n").status, 1) << "an answer other than yes keeps the files";
    EXPECT_EQ(names_on_player().size(), 1u);
    EXPECT_EQ(kesta("format", "yes\\n").status, 0);
    EXPECT_TRUE(names_on_player().empty());
}

TEST_F(KestaCli, RatingsAndBadBlocks) {
    const CommandRun set = kesta("ratings 1 --set 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,100,200,300,400,500,65535");
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_NE(set.output.find("words:  100 200 300 400 500 65535"), std::string::npos) << set.output;
    EXPECT_EQ(kesta("ratings 1 --set 1,2,3").status, 2);

    const CommandRun bad = kesta("badblocks");
    EXPECT_NE(bad.output.find("1 bad block: 0x354a"), std::string::npos) << bad.output;
    EXPECT_EQ(kesta("badblocks --rescan --yes").status, 0);
    EXPECT_EQ(names_on_player().size(), 2u);
}

TEST_F(KestaCli, PutAndGetRoundTrip) {
    const std::string folder =
        (std::filesystem::path(::testing::TempDir()) / ("cli_samples_" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(folder);
    ASSERT_EQ(kesta("samples '" + folder + "'").status, 0);
    const CommandRun put = kesta("put '" + folder + "/liner notes.txt' '" + folder + "/evening walk.mp3'");
    EXPECT_EQ(put.status, 0) << put.output;
    EXPECT_EQ(names_on_player(), (std::vector<std::string>{"first song.mp3", "notes.txt", "liner notes.txt",
                                                           "evening walk.mp3"}))
        << "new link blocks go just above the highest mp3 or etc link block";
    const std::string back = folder + "/back.txt";
    EXPECT_EQ(kesta("get 'liner notes.txt' '" + back + "'").status, 0);
    std::ifstream a(folder + "/liner notes.txt");
    std::ifstream b(back);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));

    const CommandRun missing = kesta("put '" + folder + "/none.mp3'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("File not found."), std::string::npos) << missing.output;
    EXPECT_EQ(kesta("get 9").status, 1);
    EXPECT_EQ(kesta("put").status, 2);
}

// The dialog forms, wherever the process finds itself: a display the window
// plugin reaches gets real windows (the offscreen platform here); a display
// that does not answer, a missing plugin or none built falls back to the
// terminal or, as here with output to a pipe, to no dialog at all, with a
// debug note saying why. Both copies run to the end either way.
TEST_F(KestaCli, DialogFormsShowWindowsOrFallBack) {
    struct UiCase {
        const char* environment;
        const char* chosen;
        const char* note;  // part of the fallback's debug note; null for none
    };
    const std::string clean = "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KESTA_UI -u KESTA_WINDOW_PLUGIN KESTA_DEBUG=1 ";
    std::vector<UiCase> cases = {
        {"DISPLAY=:1 KESTA_WINDOW_PLUGIN=/nowhere/window.so", "dialogs: headless", "/nowhere/window.so does not exist"},
        {"DISPLAY=", "dialogs: headless", nullptr},
    };
#ifdef KESTA_WINDOW_PLUGIN_BUILT
    cases.push_back({"DISPLAY=:4711", "dialogs: headless", "no display answers (DISPLAY=:4711)"});
    cases.push_back({"KESTA_UI=window DISPLAY=", "dialogs: headless", "no display answers"});
    // Qt's one-time caches are not the tool's leaks (toolkit_leaks.supp).
    cases.push_back({"DISPLAY=:4711 QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=" KESTA_TOOLKIT_LEAKS,
                     "dialogs: window", nullptr});
#endif
    const std::string folder =
        (std::filesystem::path(::testing::TempDir()) / ("cli_dialogs_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string song = folder + "/노래.txt";
    std::ofstream(song) << std::string(40000, 's');
    for (const UiCase& c : cases) {
        SCOPED_TRACE(c.environment);
        const CommandRun put = kesta("put --dialog '" + song + "'", "", clean + c.environment);
        EXPECT_EQ(put.status, 0) << put.output;
        EXPECT_NE(put.output.find(c.chosen), std::string::npos) << put.output;
        if (c.note != nullptr) {
            EXPECT_NE(put.output.find(c.note), std::string::npos) << put.output;
        }
        const std::string back = folder + "/back.txt";
        std::filesystem::remove(back);
        const CommandRun get = kesta("get --dialog 노래.txt '" + back + "'", "", clean + c.environment);
        EXPECT_EQ(get.status, 0) << get.output;
        EXPECT_EQ(std::filesystem::file_size(back), 40000u);
        EXPECT_EQ(kesta("rm 노래.txt").status, 0);
    }
}

TEST_F(KestaCli, ExitStatusesScriptsCanTest) {
    EXPECT_EQ(kesta("frobnicate").status, 2);
    EXPECT_EQ(kesta("mv onlyone").status, 2);
    const std::string empty_port = "KESTA_PORTS='sim:0x378=empty' " + std::string(KESTA_CLI_BINARY) + " ls 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(empty_port.c_str())), 3);
}

}  // namespace
