// Test helper that makes the disk run full: a limit on the size of every file the process writes.
#pragma once

#include <csignal>
#include <sys/resource.h>

// While alive, no file of the process may grow beyond `bytes`; a write beyond fails instead of raising SIGXFSZ.
class fileSizeLimit
{
public:
    explicit fileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~fileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous;
    void (*previousHandler)(int);
};
