#pragma once
// The site's record as every front end appends to it. Each line is handed to the system at
// once; the lines appended in one turn of the owner's event loop (the doors that finished
// together) are then made durable by one sync, made on a thread of the log's own so that
// the owner's loop (the window's, the command line's) goes on meanwhile, and lines appended
// while a sync runs wait for the next one: a group commit, as databases make. A line counts
// as written only once the sync that covers it has returned. A line is never rewritten:
// a job that must write ahead appends its intent and waits for that line's `written`
// before the first byte that changes its reader; its outcome line then follows.

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace vantrel::jobs {

// Whether one line is on the disk; when not, the system's reason (ENOSPC: "No space left on
// device").
struct LineWritten
{
    std::error_code error;
    bool ok() const { return !error; }
};

class RecordLog : public QObject
{
public:
    explicit RecordLog(QObject* parent = nullptr);
    // Every line appended is synced first; callbacks not yet called are not called.
    ~RecordLog() override;
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    // Opens the file for appending, made when absent. A file that ends in the middle of a
    // line (cut by a power failure) gets a line break first, so that the next line stands
    // whole. The system's reason when it cannot be opened or mended (EISDIR for a folder;
    // ENXIO for a FIFO nobody reads, rather than waiting for a reader; ELOOP for a
    // symbolic link, through which a record is never written).
    std::error_code open(const std::string& fileName);
    const std::string& fileName() const { return fileName_; }

    using Written = std::function<void(const LineWritten&)>;
    // Appends `text` (one line and its line break) and calls `written`, on this object's
    // thread, once its sync has returned or its writing failed; never before. Lines are
    // told in the order they were appended.
    void append(const std::string& text, Written written = {});
    // Waits until every line appended so far has been synced, and tells each of them.
    void finish();

    // Lines told as not written, and the first reason.
    int linesNotWritten() const { return notWritten_; }
    std::error_code firstFailure() const { return firstFailure_; }
    // Syncs made so far (any thread).
    std::int64_t syncs() const;

private:
    struct Pending
    {
        std::int64_t line = 0;
        Written written;
        std::error_code error; // the line's own writing failed
    };

    std::error_code writeAll(const std::string& text);
    void requestSync();
    void syncLoop();
    void tellSynced();
    void syncEverything();
    void stopSyncing();

    int fd_ = -1;
    std::string fileName_;
    // A writing that failed part-way left a cut line: the next line begins on a line of
    // its own.
    bool lineCut_ = false;
    bool syncRequested_ = false; // owner thread: a request is posted for this turn
    std::deque<Pending> pending_;
    std::int64_t appended_ = 0;
    int notWritten_ = 0;
    std::error_code firstFailure_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable synced_;
    std::int64_t syncWanted_ = 0; // lines up to this one are to be synced
    std::int64_t syncedUpTo_ = 0;
    std::int64_t syncs_ = 0;
    std::error_code syncFailure_; // once a sync fails, no later line is trusted as written
    bool quit_ = false;
    std::thread syncer_;
};

} // namespace vantrel::jobs
