// A direct control-protocol client for timing round trips: it starts the program given after
// "--" with its standard input and output on pipes, steps it into the play scene, and then
// times COUNT round trips of each command (write the line, read the answer line), with no
// interpreter, threads or queues of its own in the way.
//
//   protocol_client COUNT -- build/pipfuse --headless --control --data-dir DIR ...
//
// Prints median, p90 and p99 in microseconds. `view` (the smallest answer) is the transport
// floor: pipes, two context switches and the line parse; subtract it to get a command's own cost.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Child {
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string buffer;

    bool start(char** argv) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execvp(argv[0], argv);
            perror(argv[0]);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to = in[1];
        from = out[0];
        return true;
    }

    // One answer line for one request line; empty when the child went away.
    std::string roundTrip(const std::string& line) {
        std::string request = line + "\n";
        for (size_t done = 0; done < request.size();) {
            const ssize_t n = write(to, request.data() + done, request.size() - done);
            if (n <= 0) return {};
            done += size_t(n);
        }
        for (;;) {
            if (size_t eol = buffer.find('\n'); eol != std::string::npos) {
                std::string answer = buffer.substr(0, eol);
                buffer.erase(0, eol + 1);
                return answer;
            }
            char chunk[65536];
            const ssize_t n = read(from, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer.append(chunk, size_t(n));
        }
    }

    void stop() {
        if (pid <= 0) return;
        roundTrip(R"({"cmd":"quit"})");
        close(to);
        close(from);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

double percentile(const std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    int sep = 1;
    while (sep < argc && std::strcmp(argv[sep], "--") != 0) ++sep;
    if (sep != 2 || sep + 1 >= argc) {
        std::fprintf(stderr, "usage: %s COUNT -- PROGRAM ARGS...\n", argv[0]);
        return 2;
    }
    const int count = std::max(1, std::atoi(argv[1]));
    signal(SIGPIPE, SIG_IGN);
    Child child;
    if (!child.start(argv + sep + 1)) {
        std::perror("start");
        return 1;
    }
    // Into the play scene with a tray piece: 3 s of game time covers the loading screen.
    bool ready = false;
    for (int i = 0; i < 20 && !ready; ++i) {
        child.roundTrip(R"({"cmd":"step","seconds":1})");
        const std::string state = child.roundTrip(R"({"cmd":"state"})");
        if (state.empty()) break;
        ready = state.find(R"("scene":"GameScene")") != std::string::npos &&
                state.find(R"("tray":null)") == std::string::npos;
    }
    if (!ready) {
        std::fprintf(stderr, "the program did not reach the play scene\n");
        child.stop();
        return 1;
    }
    std::printf("state answer: %zu bytes\n", child.roundTrip(R"({"cmd":"state"})").size());
    const struct {
        const char* name;
        const char* line;
    } commands[] = {
        {"view (floor)", R"({"cmd":"view"})"},
        {"state", R"({"cmd":"state"})"},
        {"step 1 frame", R"({"cmd":"step","seconds":0.0167})"},
    };
    for (const auto& c : commands) {
        std::vector<double> us;
        us.reserve(size_t(count));
        for (int i = 0; i < count + 50; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (child.roundTrip(c.line).empty()) {
                std::fprintf(stderr, "the program went away\n");
                return 1;
            }
            const auto end = std::chrono::steady_clock::now();
            if (i >= 50)
                us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        std::sort(us.begin(), us.end());
        std::printf("%-13s median %7.1f us  p90 %7.1f us  p99 %7.1f us  (%d round trips)\n", c.name,
                    percentile(us, 0.5), percentile(us, 0.9), percentile(us, 0.99), count);
    }
    child.stop();
    return 0;
}
