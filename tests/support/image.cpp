// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/image.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/linux/shell_command.h"

namespace fs = std::filesystem;

namespace tavotest {

// Builds throwaway directory trees that stand for a machine and runs programs against them in a
// controlled environment, capturing both output streams and the exit status. A test fills a tree
// through the write methods and calls save(), since changes to the JSON object reach the disk only
// then. It then passes the tree to run(), which hands its path to the child as TAVOROOT. The tree
// is deleted with its object, so the object must outlive the run. The byte helpers build firmware
// data, and the header helpers compose or strip the report header around captured text.
TempDir::TempDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavo-test-XXXXXX";
    // mkdtemp() replaces the X characters in place, so it needs a writable, NUL-terminated copy of
    // the pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // The error_code overloads report failures here instead of throwing, because an exception
    // leaving a destructor would end the test process.
    std::error_code ec;
    // Files a test made unreadable still go: restore rights first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A directory gets its rights back when the iterator reaches it, before increment() tries
        // to enter it; an ordinary user could not list or empty one with mode 000.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return path_ + "/" + std::string(relative);
}

void TempDir::make_dir(std::string_view relative) const { fs::create_directories(*this / relative); }

void TempDir::write_file(std::string_view relative, std::string_view content) const {
    std::string full = *this / relative;
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open leaves the stream in a failed state, so this one test covers it too.
    if (!f) throw std::runtime_error("cannot write " + full);
}

void MachineImage::save() const { write_file("machine.json", machine.dump(2)); }

void MachineImage::save_raw(std::string_view text) const { write_file("machine.json", text); }

// The file is opened without O_TRUNC, so earlier writes survive: data at 0xF0000 followed by data
// at 0x400 leaves both in place, and the gaps read as zeros. A short write counts as a failure.
static void write_at(const std::string &path, uint64_t address, const void *data, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    ssize_t n = pwrite(fd, data, size, static_cast<off_t>(address));
    ::close(fd);
    if (n != static_cast<ssize_t>(size)) throw std::runtime_error("cannot write " + path);
}

// Growing adds zeros and shrinking drops the bytes past the new end. A later write beyond the size
// makes the file longer again, so the size belongs after the writes when it must hold.
static void resize(const std::string &path, uint64_t size) {
    fs::create_directories(fs::path(path).parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("cannot size " + path);
    ::close(fd);
}

void MachineImage::write_mem(uint64_t address, std::span<const uint8_t> data) const {
    write_at(*this / "dev/mem", address, data.data(), data.size());
}

void MachineImage::write_mem(uint64_t address, std::string_view data) const {
    write_at(*this / "dev/mem", address, data.data(), data.size());
}

void MachineImage::write_kmem(uint64_t address, std::span<const uint8_t> data) const {
    write_at(*this / "dev/kmem", address, data.data(), data.size());
}

void MachineImage::set_mem_size(uint64_t size) const { resize(*this / "dev/mem", size); }
void MachineImage::set_kmem_size(uint64_t size) const { resize(*this / "dev/kmem", size); }

std::string build_path(std::string_view name) { return std::string(TAVO_BUILD_DIR) + "/" + std::string(name); }

RunResult run(const Invocation &inv) {
    // execve() searches no PATH, so a bare name is turned into a path in the build directory; a
    // name with a slash is used as it stands.
    std::string program = inv.program.find('/') == std::string::npos ? build_path(inv.program) : inv.program;
    std::vector<std::string> argv_text;
    argv_text.push_back(inv.argv0.empty() ? program : inv.argv0);
    argv_text.insert(argv_text.end(), inv.args.begin(), inv.args.end());

    std::vector<std::string> env_text;
    // Settings from the developer's shell that would change the output are dropped, as are
    // inherited entries that inv.env replaces, so the child does not see the old value beside the
    // new one.
    for (char **e = environ; *e; ++e) {
        std::string_view entry(*e);
        std::string key(entry.substr(0, entry.find('=')));
        if (key == "TAVOROOT" || key == "PAGER" || key == "TAVOLIBDIR" || key == "TZ" || key == "LC_ALL") continue;
        bool unset = false;
        for (const auto &u : inv.unset_env) unset = unset || u == key;
        bool replaced = false;
        for (const auto &kv : inv.env) replaced = replaced || kv.first == key;
        if (!unset && !replaced) env_text.emplace_back(entry);
    }
    env_text.emplace_back("TZ=UTC");
    env_text.emplace_back("LC_ALL=C");
    if (inv.image) env_text.push_back("TAVOROOT=" + inv.image->path());
    for (const auto &kv : inv.env) env_text.push_back(kv.first + "=" + kv.second);

    // The pointers are taken only once both text vectors are complete; adding a string later could
    // move the others and leave these dangling.
    std::vector<char *> argv, envp;
    for (auto &s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto &s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);

    // O_CLOEXEC closes the original pipe ends at execve(), while the copies dup2() makes on 1 and
    // 2 lack the flag and stay open.
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The standard streams alone reach the program, whatever this test
        // process holds open.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Status 126 marks a failed set-up step and 127 a failed execve(). _exit() skips the exit
        // handlers and stdio buffers copied from the test process.
        if (!inv.cwd.empty() && chdir(inv.cwd.c_str()) != 0) _exit(126);
        if (inv.address_space_limit) {
            struct rlimit limit = {*inv.address_space_limit, *inv.address_space_limit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (inv.file_size_limit) {
            struct rlimit limit = {*inv.file_size_limit, *inv.file_size_limit};
            // The default action of SIGXFSZ would kill the child. Ignoring it turns the oversized
            // write into an error, and an ignored signal stays ignored across execve().
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        // Groups go first and the user last, since giving up root takes away the right to change
        // groups. The uid serves as the group number too.
        if (inv.uid && (setgroups(0, nullptr) != 0 || setgid(*inv.uid) != 0 || setuid(*inv.uid) != 0)) _exit(126);
        alarm(240);  // a hung run fails its test instead of the whole suite
        if (inv.in_child) inv.in_child();
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    RunResult result;
    // Both pipes are emptied before waitpid(): a child blocked on a full pipe would never exit.
    // The parent closed its write ends above, as they would hold off end of file.
    platform::drain_pipes(
        out_pipe[0], err_pipe[0], [&result](std::string_view piece) { result.out.append(piece); },
        [&result](std::string_view piece) { result.err.append(piece); });
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = platform::exit_status(wstatus);
    return result;
}

Bytes bytes(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<uint8_t>(v));
    return b;
}

// Growth fills with zeros: a store at offset 5 of an empty vector makes it six bytes long.
void put8(Bytes &b, size_t offset, uint8_t v) {
    if (b.size() < offset + 1) b.resize(offset + 1);
    b[offset] = v;
}

void put16(Bytes &b, size_t offset, uint16_t v) {
    put8(b, offset, static_cast<uint8_t>(v));
    put8(b, offset + 1, static_cast<uint8_t>(v >> 8));
}

// The low half goes first: 0xFEE00000 at offset 4 is stored as 00 00 E0 FE in bytes 4 to 7.
void put32(Bytes &b, size_t offset, uint32_t v) {
    put16(b, offset, static_cast<uint16_t>(v));
    put16(b, offset + 2, static_cast<uint16_t>(v >> 16));
}

// Bytes 0x50 and 0x0C sum to 0x5C, which gives 0xA4, and 0x5C + 0xA4 is 0x100. An offset past the
// end leaves no byte out.
uint8_t checksum_byte(std::span<const uint8_t> data, size_t checksum_offset) {
    unsigned sum = 0;
    for (size_t i = 0; i < data.size(); ++i)
        if (i != checksum_offset) sum += data[i];
    return static_cast<uint8_t>(-sum);
}

std::string report_body(const std::string &out, std::string_view report) {
    // The space after the name keeps a longer name with the same beginning from matching.
    const std::string start = "\nReport about " + std::string(report) + (report.empty() ? "" : " ");
    if (!out.starts_with(start)) return "no header: " + out;
    size_t end = out.find("\n\n", 1);
    return end == std::string::npos ? "no header end: " + out : out.substr(end + 2);
}

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string header(std::string_view report, std::string_view host, long long epoch_seconds) {
    time_t t = static_cast<time_t>(epoch_seconds);
    struct tm tm_utc;
    gmtime_r(&t, &tm_utc);
    char date[64];
    // %e pads the day with a blank, so 946684800 gives "Sat Jan  1 00:00:00 2000"; gmtime_r()
    // agrees with the TZ=UTC that run() sets.
    strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tm_utc);
    std::string text = "\nReport about " + std::string(report);
    if (!host.empty()) text += " for " + std::string(host);
    text += " on " + std::string(date) + "\n\n";
    return text;
}

}  // namespace tavotest
