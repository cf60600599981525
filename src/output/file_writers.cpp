// A thread per file for the blocks of bulk output (see file_writers.h).  The
// queue of each is bounded, so the printing waits rather than holding a whole
// file in memory when the disk is slower than it.
#include "file_writers.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "zanto/platform/platform.h"
#include "zanto/platform/workers.h"

namespace {

constexpr std::size_t most_queued = 2u << 20;  // bytes waiting for one writer
constexpr std::size_t wake_at = 1u << 20;      // bytes that wake an idle writer
constexpr std::size_t most_spare = 128;        // rooms of written blocks kept

// Rooms of blocks no writer needs any more, taken by the next blocks, so a
// long run allocates a few blocks rather than one per write.
struct spare_rooms {
    std::mutex m;
    std::vector<std::string> rooms;

    std::string take()
    {
        std::lock_guard<std::mutex> lock(m);
        if (rooms.empty())
            return {};
        std::string s = std::move(rooms.back());
        rooms.pop_back();
        return s;
    }
    void give(std::string&& s)
    {
        std::lock_guard<std::mutex> lock(m);
        if (rooms.size() < most_spare) {
            s.clear();
            rooms.push_back(std::move(s));
        }
    }
};

spare_rooms& spares()
{
    static spare_rooms* all = new spare_rooms;  // outlives the writers at exit
    return *all;
}

fw_block make_block(std::string&& bytes)
{
    auto* s = new std::string(std::move(bytes));
    return fw_block(s, [](const std::string* p) {
        spares().give(std::move(*const_cast<std::string*>(p)));
        delete p;
    });
}

class file_writer {
public:
    explicit file_writer(int fd) : fd_(fd), thread_(plat_quietthread([this] { run(); })) {}
    ~file_writer() { plat_stopthread(thread_, m_, wake_, stop_); }
    file_writer(const file_writer&) = delete;
    file_writer& operator=(const file_writer&) = delete;

    // False when a block failed, so nothing more is taken.
    bool put(const fw_block& block, bool at_end)
    {
        std::unique_lock<std::mutex> lock(m_);
        if (!failed_ && queued_ >= most_queued) {
            waiting_ = true;
            room_.wait(lock, [this] { return failed_ || queued_ < most_queued; });
            waiting_ = false;
        }
        if (failed_)
            return false;
        queued_ += block->size();
        queue_.push_back({block, at_end});
        // A wake-up costs a system call: an idle writer gets one for some
        // blocks at a time, and writes them all.
        const bool wake = idle_ && queued_ >= wake_at;
        lock.unlock();
        if (wake)
            wake_.notify_one();
        return true;
    }

    // Waits until the queue is written; false when a block failed.
    bool drain()
    {
        std::unique_lock<std::mutex> lock(m_);
        flush_ = true;
        waiting_ = true;
        if (idle_)
            wake_.notify_one();
        room_.wait(lock, [this] { return queue_.empty() && !busy_; });
        waiting_ = false;
        flush_ = false;
        return !failed_;
    }

private:
    struct block_to_write {
        fw_block bytes;
        bool at_end;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            idle_ = true;
            wake_.wait(lock, [this] { return stop_ || (!queue_.empty() && (flush_ || queued_ >= wake_at)); });
            idle_ = false;
            while (!queue_.empty())
                write_some(lock);
            if (stop_)
                return;
        }
    }

    // Writes the first blocks of the queue (as many as one call takes), the
    // lock let go meanwhile.
    void write_some(std::unique_lock<std::mutex>& lock)
    {
        {
            constexpr std::size_t most = 4;
            std::vector<block_to_write>& batch = batch_;
            batch.clear();
            while (!queue_.empty() && batch.size() < most) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            busy_ = true;
            const bool skip = failed_;
            lock.unlock();
            const bool ok = skip || write_all(batch);
            std::size_t size = 0;
            for (block_to_write& b : batch) {
                size += b.bytes->size();
                b.bytes.reset();
            }
            batch.clear();
            lock.lock();
            busy_ = false;
            queued_ -= size;
            if (!ok)
                failed_ = true;
        }
        if (waiting_)
            room_.notify_all();
    }

    // The blocks in one go; a block to go at the end of the file moves the
    // offset there first (nothing else writes the file meanwhile, so once
    // for the blocks after it will do).
    bool write_all(const std::vector<block_to_write>& batch)
    {
        parts_.clear();
        bool at_end = false;
        for (const block_to_write& b : batch) {
            if (b.at_end && !at_end) {
                if (!write_parts())
                    return false;
                plat_seek(fd_, 0, 2);
                at_end = true;
            }
            parts_.emplace_back(*b.bytes);
        }
        return write_parts();
    }

    bool write_parts()
    {
        const bool ok = plat_writeparts(fd_, parts_);
        parts_.clear();
        return ok;
    }

    const int fd_;
    std::mutex m_;
    std::condition_variable wake_, room_;
    std::deque<block_to_write> queue_;
    std::vector<block_to_write> batch_;    // the writer's own: blocks being written
    std::vector<std::string_view> parts_;  // and their bytes for one call
    std::size_t queued_ = 0;
    bool busy_ = false, failed_ = false, stop_ = false;
    bool flush_ = false;    // the printing waits for every block to be written
    bool idle_ = false;     // the writer waits for a block
    bool waiting_ = false;  // the printing waits for room or for the end
    std::thread thread_;    // last: starts once the rest is made
};

// Writers by file; touched by the printing thread only.
std::map<int, std::unique_ptr<file_writer>>& writers()
{
    static std::map<int, std::unique_ptr<file_writer>> all;
    return all;
}

}  // namespace

fw_block fw_take(std::string& bytes)
{
    fw_block b = make_block(std::move(bytes));
    bytes = spares().take();
    return b;
}

fw_block fw_swap(std::string& bytes, std::size_t n, std::size_t keep)
{
    bytes.resize(n);
    fw_block b = make_block(std::move(bytes));
    bytes = spares().take();
    if (bytes.size() < keep)
        bytes.resize(keep);
    return b;
}

fw_block fw_copy(const char* bytes, std::size_t n)
{
    std::string s = spares().take();
    s.assign(bytes, n);
    return make_block(std::move(s));
}

void fw_start(int fd)
{
    // On one processor a thread only adds its switches; without a thread to
    // be had the writes stay where they are.  Only a regular file: a pipe or
    // a terminal may keep a write waiting, which a Break must be able to end
    // (signals reach the printing thread, not the writers).
    if (plat_workers() < 2 || plat_fdkind(fd) != PLAT_FILE)
        return;
    auto& all = writers();
    if (all.find(fd) != all.end())
        return;
    try {
        all.emplace(fd, std::make_unique<file_writer>(fd));
    } catch (const std::system_error&) {}
}

bool fw_write(int fd, const fw_block& block, bool at_end)
{
    auto& all = writers();
    const auto it = all.find(fd);
    return it != all.end() && it->second->put(block, at_end);
}

bool fw_finish(int fd)
{
    auto& all = writers();
    const auto it = all.find(fd);
    if (it == all.end())
        return true;
    const bool ok = it->second->drain();
    all.erase(it);
    return ok;
}

bool fw_active(int fd) { return writers().count(fd) != 0; }
