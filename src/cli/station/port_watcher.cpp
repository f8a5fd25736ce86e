/*
 * Reports ports as they come and go by setting each new listing against the one stored before.
 * With folders, the file-system watcher triggers a comparison, which is repeated as long as the
 * set of watched paths has to move; without folders, a timer polls the system's port list. start()
 * takes the first listing, places the watches and then looks once more.
 */
#include "cli/station/port_watcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <chrono>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vantrel::cli {

namespace {

// Windows tells no one when a COM port comes; its port list is looked at this often.
constexpr auto kPortListInterval = std::chrono::milliseconds{500};

// The folder itself when it exists, else the nearest existing folder above it.
QString nearestExisting(const QString& folder)
{
    // For /dev/serial/by-id without an adapter this climbs to /dev/serial and, when that is
    // missing too, to /dev. A root is its own parent, which ends the climb with an empty result.
    QString path = folder;
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

} // namespace

PortWatcher::PortWatcher(const QStringList& folders, QObject* parent) : QObject(parent)
{
    // The names of ports are built on this path, so it is made absolute and clean once:
    // /dev/serial/../serial/by-id gives the same names as /dev/serial/by-id.
    for (const QString& folder : folders)
        folders_.push_back(Folder{QDir::cleanPath(QDir(folder).absolutePath()), false, {}});
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::rescan);
    portListTimer_.setInterval(kPortListInterval);
    connect(&portListTimer_, &QTimer::timeout, this, &PortWatcher::rescanPortList);
}

QHash<QString, quint64> PortWatcher::entriesOf(const QString& folder) const
{
    // System: device nodes and links whose target is gone still count as entries; hidden
    // entries are a tool's temporary files, not ports.
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    QHash<QString, quint64> entries;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        // Stays 0 on Windows, where an entry is therefore told apart by its path alone.
        quint64 identity = 0;
#ifndef _WIN32
        // A name removed between the listing and this look is gone, not a new entry.
        struct stat info
        {
        };
        const QByteArray encoded = QFile::encodeName(path);
        if (::lstat(encoded.constData(), &info) != 0)
            continue;
        // lstat looked at the link itself, while the stat below follows it and writes over info,
        // so the inode has to be taken first.
        const auto entryInode = quint64(info.st_ino);
        const bool leadsToDevice = ::stat(encoded.constData(), &info) == 0;
        // The lowest bit tells whether the target is there: inode 21 gives 43 while the device
        // exists and 42 when the link dangles. A new inode or a change of the target both alter
        // the number.
        identity = (entryInode << 1) | quint64(leadsToDevice);
#endif
        entries.insert(path, identity);
    }
    return entries;
}

void PortWatcher::start(bool includePresent)
{
    // Set before anything else, because the rescan() at the end returns at once while this is
    // false.
    running_ = true;
    if (folders_.empty()) {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            portList_.insert(info.portName());
        if (includePresent)
            for (const QString& port : std::as_const(portList_))
                emit appeared(port);
        portListTimer_.start();
        return;
    }
    for (Folder& folder : folders_) {
        folder.present = QFileInfo(folder.path).isDir();
        if (folder.present)
            folder.entries = entriesOf(folder.path);
    }
    watchPaths();
    if (includePresent) {
        for (const Folder& folder : folders_) {
            QStringList sorted = folder.entries.keys();
            // A hash has no order to rely on; sorted, the ports present at the start are reported
            // in the same order on each run.
            sorted.sort();
            for (const QString& port : sorted)
                emit appeared(port);
        }
    }
    // Something may have changed between the first listing and the watch.
    rescan();
}

void PortWatcher::stop()
{
    // A directoryChanged signal that still arrives after this finds rescan() doing nothing.
    running_ = false;
    portListTimer_.stop();
    const QStringList watched = watcher_.directories();
    // Qt prints a warning when it is given an empty list.
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
}

// Emits nothing itself: with the stored entry gone, the next comparison that finds the port takes
// it for a new one.
void PortWatcher::forget(const QString& port)
{
    portList_.remove(port);
    for (Folder& folder : folders_)
        folder.entries.remove(port);
}

QStringList PortWatcher::missingFolders() const
{
    QStringList missing;
    for (const Folder& folder : folders_)
        if (!folder.present)
            missing << folder.path;
    return missing;
}

bool PortWatcher::isPresent(const QString& port) const
{
    if (folders_.empty())
        return portList_.contains(port);
    return QFileInfo::exists(port);
}

bool PortWatcher::watchPaths()
{
    // Two missing folders may share the nearest one above them; the set makes that a single watch.
    QSet<QString> wanted;
    for (const Folder& folder : folders_) {
        const QString path = nearestExisting(folder.path);
        if (!path.isEmpty())
            wanted.insert(path);
    }
    bool changed = false;
    const QStringList watched = watcher_.directories();
    for (const QString& path : watched) {
        if (!wanted.contains(path)) {
            watcher_.removePath(path);
            changed = true;
        }
    }
    for (const QString& path : std::as_const(wanted)) {
        if (!watched.contains(path)) {
            watcher_.addPath(path);
            changed = true;
        }
    }
    return changed;
}

void PortWatcher::rescan()
{
    if (!running_)
        return;
    // Entries made between a listing and a new watch would go unseen: after the watch
    // moves (a folder came or went), the folders are listed again.
    do
        compareEntries();
    while (watchPaths());
}

void PortWatcher::compareEntries()
{
    for (Folder& folder : folders_) {
        folder.present = QFileInfo(folder.path).isDir();
        const QHash<QString, quint64> now =
            folder.present ? entriesOf(folder.path) : QHash<QString, quint64>();
        QStringList gone;
        // The value ~0 stands for an entry that is not in the other listing. A changed number
        // counts in both loops, so a link that goes from 43 to 42 is reported as gone and then as
        // appeared although its device is away; isPresent() tells whether it can be opened.
        for (auto it = folder.entries.cbegin(); it != folder.entries.cend(); ++it)
            if (now.value(it.key(), ~quint64(0)) != it.value())
                gone << it.key();
        QStringList came;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (folder.entries.value(it.key(), ~quint64(0)) != it.value())
                came << it.key();
        // Stored before the signals go out, so a slot that calls forget() changes the new listing
        // and is not overwritten afterwards.
        folder.entries = now;
        gone.sort();
        came.sort();
        // Gone before come, so that a port on both lists ends up as present for the listener.
        for (const QString& port : gone)
            emit disappeared(port);
        for (const QString& port : came)
            emit appeared(port);
    }
}

void PortWatcher::rescanPortList()
{
    QSet<QString> now;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        now.insert(info.portName());
    for (const QString& port : std::as_const(portList_))
        if (!now.contains(port))
            emit disappeared(port);
    for (const QString& port : std::as_const(now))
        if (!portList_.contains(port))
            emit appeared(port);
    portList_ = now;
}

} // namespace vantrel::cli
