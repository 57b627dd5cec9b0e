// SPDX-License-Identifier: GPL-2.0-or-later
// The search for data files: -l, then $TAVOLIBDIR, then the current
// directory, ./usr/lib/tavo and /usr/lib/tavo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/data_files.h"
#include "common/settings.h"
#include "support/image.h"

namespace {

std::string lookup(const char *file) {
    const char *path = get_lib_file_name(file);
    return path ? path : "(null)";
}

// Runs a test in a fresh current directory with -l and $TAVOLIBDIR as given,
// restoring all three afterwards.
class LibFileSearch : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_cwd_ = buf;
        saved_lib_dir_ = lib_dir;
        if (const char *env = getenv(lib_dir_env)) saved_env_ = env;
        unsetenv(lib_dir_env);
        lib_dir = nullptr;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
        lib_dir = saved_lib_dir_;
        if (saved_env_) {
            setenv(lib_dir_env, saved_env_->c_str(), 1);
        } else {
            unsetenv(lib_dir_env);
        }
    }
    tavotest::TempDir dir_;

private:
    std::string saved_cwd_;
    const char *saved_lib_dir_ = nullptr;
    std::optional<std::string> saved_env_;
};

TEST_F(LibFileSearch, NoNameGivesNull) {
    EXPECT_EQ(get_lib_file_name(nullptr), nullptr);
    EXPECT_EQ(get_lib_file_name(""), nullptr);
}

TEST_F(LibFileSearch, OptionAndEnvironmentAreTakenUnchecked) {
    setenv(lib_dir_env, "/env/db", 1);
    lib_dir = "/opt/db";
    EXPECT_EQ(lookup("eisa.cfg"), "/opt/db/eisa.cfg");
    lib_dir = nullptr;
    EXPECT_EQ(lookup("eisa.cfg"), "/env/db/eisa.cfg");
    // Even a readable file in the current directory does not beat them.
    dir_.write_file("eisa.cfg", "");
    EXPECT_EQ(lookup("eisa.cfg"), "/env/db/eisa.cfg");
    setenv(lib_dir_env, "relative/db", 1);
    EXPECT_EQ(lookup("eisa.cfg"), "relative/db/eisa.cfg");
}

TEST_F(LibFileSearch, EmptyEnvironmentCountsAsUnset) {
    setenv(lib_dir_env, "", 1);
    EXPECT_EQ(lookup("eisa.cfg"), "/usr/lib/tavo/eisa.cfg");
    dir_.write_file("eisa.cfg", "");
    EXPECT_EQ(lookup("eisa.cfg"), "eisa.cfg");
}

TEST_F(LibFileSearch, CurrentDirectoryThenRelativeThenDefault) {
    dir_.write_file("eisa.cfg", "");
    dir_.write_file("usr/lib/tavo/eisa.cfg", "");
    EXPECT_EQ(lookup("eisa.cfg"), "eisa.cfg");
    ASSERT_EQ(unlink("eisa.cfg"), 0);
    EXPECT_EQ(lookup("eisa.cfg"), "usr/lib/tavo/eisa.cfg");
    ASSERT_EQ(unlink("usr/lib/tavo/eisa.cfg"), 0);
    EXPECT_EQ(lookup("eisa.cfg"), "/usr/lib/tavo/eisa.cfg");
    // The last candidate is returned whether it exists or not.
    EXPECT_EQ(lookup("no-such-file"), "/usr/lib/tavo/no-such-file");
}

// Readable means readable for the effective user. The super-user reads
// everything, so then the lookup runs in a child that gives up its rights.
void expect_unprivileged_lookup(const std::string &expected) {
    if (geteuid() != 0) {
        EXPECT_EQ(lookup("eisa.cfg"), expected);
        return;
    }
    EXPECT_EXIT(
        {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(lookup("eisa.cfg") == expected ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LibFileSearch, UnreadableFilesArePassedOver) {
    dir_.write_file("eisa.cfg", "");
    dir_.write_file("usr/lib/tavo/eisa.cfg", "");
    for (const char *d : {".", "usr", "usr/lib", "usr/lib/tavo"}) ASSERT_EQ(chmod(d, 0755), 0);
    for (const char *f : {"eisa.cfg", "usr/lib/tavo/eisa.cfg"}) ASSERT_EQ(chmod(f, 0644), 0);
    expect_unprivileged_lookup("eisa.cfg");
    ASSERT_EQ(chmod("eisa.cfg", 0), 0);
    expect_unprivileged_lookup("usr/lib/tavo/eisa.cfg");
    ASSERT_EQ(chmod("usr/lib/tavo/eisa.cfg", 0), 0);
    expect_unprivileged_lookup("/usr/lib/tavo/eisa.cfg");
}

TEST_F(LibFileSearch, LongDirectoriesFitAndCallsShareTheBuffer) {
    std::string long_dir = "/" + std::string(3000, 'd');
    setenv(lib_dir_env, long_dir.c_str(), 1);
    EXPECT_EQ(lookup("eisa.cfg"), long_dir + "/eisa.cfg");
    lib_dir = "/o";
    const char *first = get_lib_file_name("a.cfg");
    ASSERT_NE(first, nullptr);
    const char *second = get_lib_file_name("b.cfg");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "/o/b.cfg");
    std::string long_name(5000, 'f');
    EXPECT_EQ(lookup(long_name.c_str()), "/o/" + long_name);
}

}  // namespace
