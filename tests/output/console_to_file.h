// The console printing into a file: while alive, standard output is the file
// and the output engine is started afresh on it, with a page length that
// never waits (the output is no terminal); stop() shuts the engine down and
// gives standard output back.  Tests of what the console's sink writes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/platform/settings.h"

class console_to_file {
public:
    console_to_file(const std::string& path, int pagesize)
    {
        if (qtx_results)
            out_shutdown();
        std::fflush(stdout);
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        saved_ = ::dup(1);
        ::dup2(fd_, 1);
        before_ = qtx_current;
        qtx_current = nullptr;
        settings.pagesize = pagesize;
        started_ = out_init();
    }
    ~console_to_file() { stop(); }
    console_to_file(const console_to_file&) = delete;
    console_to_file& operator=(const console_to_file&) = delete;

    bool started() const { return fd_ >= 0 && started_; }
    void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        out_shutdown();
        qtx_current = before_;
        settings.pagesize = 23;
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(fd_);
    }

private:
    int fd_ = -1, saved_ = -1;
    qtx_context* before_ = nullptr;
    bool started_ = false, stopped_ = false;
};
