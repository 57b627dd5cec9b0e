// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/syscall_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <sys/syscall.h>

namespace tavotest {

// Installs a seccomp filter that fails one system call and allows the others, and tries it out in
// a child. A filter cannot be removed, so it belongs in a process made for it.
void refuse_system_call(long number, int error) {
    // A jump counts instructions to skip: x86-64 passes over the first allow, while other
    // architectures are allowed everything.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // An unprivileged process may install a filter only after setting no_new_privs.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(126);
}

bool system_call_filters_work() {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // getppid cannot fail by itself, so EPERM shows the filter at work.
        refuse_system_call(SYS_getppid, EPERM);
        _exit(syscall(SYS_getppid) == -1 && errno == EPERM ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tavotest
