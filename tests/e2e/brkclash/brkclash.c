// brkclash.so: an LD_PRELOAD that puts a Wine program in the two places where Linux may put its
// heap and Wine 8 (Debian's build, which has no preloader) breaks at start. Wine needs two pages
// at fixed addresses below 2 GB: its shared user data at 0x7ffe0000, then its syscall dispatcher
// pointer at 0x7ffe1000, which it maps over whatever is there. wine64 ends at 0x7d005000, and
// Linux starts a 64-bit program's brk heap on a random page of the 1 GB above its data (older
// kernels: 32 MB), heap that glibc fills before Wine starts:
//   BRKCLASH=usd         the heap covers 0x7ffe0000: Wine ends at once with exit code 1 ("failed
//                        to map the shared user data", an error that WINEDEBUG=-all hides). A
//                        heap that starts on one of the ~33 pages below it: about 1 start in 8000.
//   BRKCLASH=dispatcher  the heap starts at 0x7ffe1000: Wine's map replaces its first page, and
//                        the corrupted heap breaks the loading of win32u.so (every Win32 call
//                        fails, no GDI handle table: the first GDI call faults) or ld.so ends the
//                        process ("Inconsistency detected by ld.so", 127). 1 start in 262144.
// It changes only the process whose command line holds BRKCLASH_PROG, and needs a heap where
// wine64 puts it without randomisation (setarch -R). Built and run by hand:
//   cc -shared -fPIC -o /tmp/brkclash.so tests/e2e/brkclash/brkclash.c -ldl
//   BRKCLASH=dispatcher BRKCLASH_PROG=velkor.exe LD_PRELOAD=/tmp/brkclash.so setarch x86_64 -R wine velkor.exe
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define SHARED_USER_DATA 0x7ffe0000UL
#define DISPATCHER_PAGE 0x7ffe1000UL
#define PAGE 4096UL
#define STAT_START_BRK_FIELD 47  // of /proc/self/stat

// Reads a /proc file without malloc: the heap is what this library plays with.
static ssize_t read_proc(const char* path, char* buf, size_t size) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n >= 0) buf[n] = 0;
    return n;
}

static int chosen(const char* mode) {
    const char* want = getenv("BRKCLASH");
    const char* prog = getenv("BRKCLASH_PROG");
    char cmdline[4096];
    ssize_t n = read_proc("/proc/self/cmdline", cmdline, sizeof cmdline);
    if (!want || strcmp(want, mode) || !prog || n <= 0) return 0;
    for (ssize_t i = 0; i < n; i++)
        if (!cmdline[i]) cmdline[i] = ' ';
    return strstr(cmdline, prog) != NULL;
}

static unsigned long start_brk(void) {
    char stat[4096];
    if (read_proc("/proc/self/stat", stat, sizeof stat) <= 0) return 0;
    char* p = strrchr(stat, ')');  // the fields count from after the command's name
    for (int field = 2; p && field < STAT_START_BRK_FIELD; field++) p = strchr(p + 1, ' ');
    return p ? strtoul(p + 1, NULL, 10) : 0;
}

// usd: before Wine starts, the heap grows over the shared user data's page.
__attribute__((constructor)) static void cover_shared_user_data(void) {
    if (!chosen("usd")) return;
    char* end = sbrk(0);
    if ((unsigned long)end <= SHARED_USER_DATA) sbrk(SHARED_USER_DATA + PAGE - (unsigned long)end);
}

// dispatcher: Wine's map of its dispatcher page does to this heap what it does to one at
// 0x7ffe1000: the heap's first page becomes zeros.
void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    static void* (*real)(void*, size_t, int, int, int, off_t);
    if (!real) real = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
    void* mapped = real(addr, length, prot, flags, fd, offset);
    if ((unsigned long)addr == DISPATCHER_PAGE && (flags & MAP_FIXED) && chosen("dispatcher")) {
        unsigned long heap = start_brk();
        if (heap) memset((void*)heap, 0, PAGE);
    }
    return mapped;
}
