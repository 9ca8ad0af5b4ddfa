/*
 * Runs identification and the block test without a dialog. Both entry points identify the player
 * first, go on only if that worked, and close the device on their single way out. Figures go to
 * standard output, while questions, progress and errors go to standard error, so redirected output
 * holds results alone. The test runs on the calling thread, with Ctrl-C refused until it has
 * ended.
 */
#include "terminal_form.h"

#include "kesta/kesta_ext.h"
#include "texts.h"
#include "thread_priority.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace flashwell {
namespace {

const char* model_name(int model_index) { return model_index == 1 ? "Y35" : "Y25"; }

// Identification with its failures told; the exit status, or -1 when the
// player is identified.
int identify_or_tell(const ProgramOptions& options, Identification& found) {
    found = identify(options.port_index);
    // -1 lies outside the exit statuses, so callers test for a negative value; 0 would look like
    // exit_done.
    if (found.identified) return -1;
    // Must come before the general message check: a port in use also carries a message, and would
    // otherwise end as no player (3) instead of failed (1).
    if (found.port_in_use) {
        std::fprintf(stderr, "flashwell: %s\nflashwell: %s; try again when it is done\n", found.message,
                     kesta_ext_port_in_use_reason());
        return exit_failed;
    }
    if (found.message != nullptr) {
        std::fprintf(stderr, "flashwell: %s\n", found.message);
        // A setting that is missing or wrong is a failure; a port or player that
        // is not there, no player.
        return std::string_view(found.message) == port_data_load_fail ? exit_failed : exit_no_player;
    }
    // From here on there is no message, only a make code: either the unreadable marker or 0.
    if (found.make_code == unreadable_make_code) {
        std::fprintf(stderr, "flashwell: no player answers on port 0x%04x (page 0 cannot be read)\n",
                     found.port.base);
        return exit_no_player;
    }
    std::fprintf(stderr, "flashwell: the flash gives make code 0x%04x and cannot be identified\n", found.make_code);
    return exit_failed;
}

// The geometry is passed apart from the identification because --model may replace it; the make
// code remains the one read from page 0.
void print_figures(const Identification& found, Geometry geometry, const Figures& figures) {
    std::printf("Port Address : 0x%04x\n", found.port.base);
    std::printf("Model : %s\n", model_name(geometry.model_index));
    std::printf("Make Code : 0x%04x\n", found.make_code);
    std::printf("Block Size : %u\n", geometry.block_size());
    std::printf("Total Size(Byte) : %u\n", figures.total_size);
    std::printf("Free Size(Byte) : %u\n", figures.free_size);
}

bool asked_and_confirmed() {
    // Without a terminal nobody can answer, so a script gets a refusal at once instead of waiting
    // on its input.
    if (::isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr, "flashwell: %s Give --yes to answer it.\n", erase_question);
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", erase_question);
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    // Only the first character counts: "y" and "Yes" agree, while an empty line, a leading space
    // or end of input means no.
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Ctrl-C while the test runs would leave the player without a map: it is
// refused with a word on standard error, and the test goes on.
void refuse_interrupt(int) {
    static constexpr char text[] = "\nflashwell: the test cannot be stopped; the player needs the map written at its end.\n";
    // Uses write because stdio is not allowed in a signal handler; sizeof text - 1 leaves out the
    // closing null.
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, sizeof text - 1);
}

// Holds the refusal for as long as the object lives and then puts back the earlier handler. A copy
// would restore it a second time, so copying is deleted.
class InterruptRefusal {
public:
    InterruptRefusal() {
        struct sigaction refusal {};
        refusal.sa_handler = refuse_interrupt;
        sigemptyset(&refusal.sa_mask);
        // Lets system calls that can be restarted resume after Ctrl-C instead of failing with
        // EINTR in the middle of the test.
        refusal.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &refusal, &previous_);
    }
    ~InterruptRefusal() { ::sigaction(SIGINT, &previous_, nullptr); }
    InterruptRefusal(const InterruptRefusal&) = delete;
    InterruptRefusal& operator=(const InterruptRefusal&) = delete;

private:
    struct sigaction previous_ {};
};

void draw_progress(int block) {
    constexpr int width = 40;
    // Counts the block just finished, hence + 1. If tested_blocks is 4096, block 511 gives 512 *
    // 40 / 4096 = 5 marks and 12%. The block must stay below tested_blocks, or width - filled
    // turns negative.
    const int filled = (block + 1) * width / tested_blocks;
    std::fprintf(stderr, "\r%4d(4096) [%s%s] %3d%%", block, std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), '.').c_str(),
                 (block + 1) * 100 / tested_blocks);
    std::fflush(stderr);
}

}  // namespace

int print_info(const ProgramOptions& options) {
    Identification found;
    const int failed = identify_or_tell(options, found);
    if (failed < 0) print_figures(found, found.geometry, stored_figures(found.port.base, found.geometry));
    // A device can be open even when identification failed, for instance when page 0 could not be
    // read, so this depends on the pointer and not on the status.
    if (found.device != nullptr) Y25_Close(found.device);
    return failed < 0 ? exit_done : failed;
}

int run_test_on_terminal(const ProgramOptions& options, std::optional<int> model_index, bool confirmed) {
    Identification found;
    int status = identify_or_tell(options, found);
    if (status < 0) {
        const Geometry geometry = model_index ? geometry_of(*model_index) : found.geometry;
        std::unique_ptr<FlashTest> test = FlashTest::prepare(found.port.base, geometry, options.test_blocks);
        if (!confirmed && !asked_and_confirmed()) {
            // A "no" at the terminal is a failure (1); a script that left out --yes is wrong usage
            // (2).
            status = ::isatty(STDIN_FILENO) != 0 ? exit_failed : exit_usage;
        } else if (test == nullptr) {
            std::fprintf(stderr, "flashwell: %s\n", no_memory_for_test);
            status = exit_failed;
        } else {
            raise_thread_priority();
            TestOutcome outcome;
            {
                // The inner scope ends the refusal as soon as run() returns, so Ctrl-C works again
                // while the results are printed.
                const InterruptRefusal refusal;
                std::fprintf(stderr, "Testing blocks 0 to 4095 of the player on port 0x%04x\n", found.port.base);
                const bool bar = ::isatty(STDERR_FILENO) != 0;
                outcome = test->run([bar](int block) {
                    // A terminal redraws one line for each block. Elsewhere a line is written only
                    // after every 512th block (511, 1023 and so on), which keeps logs short.
                    if (bar || block % 512 == 511) draw_progress(block);
                    if (!bar && block % 512 == 511) std::fputc('\n', stderr);
                });
                if (bar) std::fputc('\n', stderr);
            }
            switch (outcome.end) {
                case TestOutcome::End::done:
                    print_figures(found, geometry, outcome.figures);
                    std::printf("Bad blocks found : %u\n", outcome.bad_blocks);
                    status = exit_done;
                    break;
                case TestOutcome::End::player_gone:
                    std::fprintf(stderr, "flashwell: ");
                    std::fprintf(stderr, player_gone_format, outcome.last_block);
                    std::fputc('\n', stderr);
                    status = exit_no_player;
                    break;
                case TestOutcome::End::map_write_failed:
                    std::fprintf(stderr, "flashwell: %s\n", map_write_fail);
                    status = exit_failed;
                    break;
            }
        }
    }
    // The test object is already gone here, since its scope ended above, so the device outlives
    // it.
    if (found.device != nullptr) Y25_Close(found.device);
    return status;
}

}  // namespace flashwell
