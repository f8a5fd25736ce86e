#pragma once
// Ports that appear and go: the entries of watched folders (/dev/serial/by-id, where udev
// lists USB serial adapters by maker and serial number, or any folder of port names or
// links), reported as they come and go. Event-driven through the file-system watcher; a
// folder that does not exist yet (by-id exists only while an adapter is plugged in) is
// waited for by watching the nearest folder above it. With no folder given on Windows,
// the system's port list is watched instead.

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace vantrel::cli {

class PortWatcher : public QObject
{
    Q_OBJECT
public:
    // Folders to watch; empty: the system's port list.
    explicit PortWatcher(const QStringList& folders, QObject* parent = nullptr);

    // Starts watching. Entries present now are reported as appeared only when
    // `includePresent` is set; otherwise they are taken as known.
    void start(bool includePresent);
    void stop();
    // The watched folders that do not exist (yet).
    QStringList missingFolders() const;
    // True while `port` is there to be opened: the entry exists and so does the device it
    // leads to (a link whose port is gone is no port), or the port list holds it.
    bool isPresent(const QString& port) const;
    // Forgets what was seen of `port`: the next look that finds it reports it as appeared,
    // even behind the same entry. For a reader found unplugged: plugged back in before the
    // folder was looked at again (its link made anew with the same inode, or a link of
    // one's own that never went), it is a reader to set up.
    void forget(const QString& port);

signals:
    // `port` is the entry's full path (or, for the port list, the port's name).
    void appeared(const QString& port);
    void disappeared(const QString& port);

private:
    struct Folder
    {
        QString path;
        bool present = false;
        // Each entry with the identity of the entry itself (its inode) and whether it leads
        // to a device: a link removed and made again between two looks, or a link whose
        // device went and came back, is a port that went and came back.
        QHash<QString, quint64> entries;
    };
    void rescan();
    void compareEntries();
    void rescanPortList();
    QHash<QString, quint64> entriesOf(const QString& folder) const;
    // Watches each folder, or the nearest one above it; true when the watch moved.
    bool watchPaths();

    std::vector<Folder> folders_;
    QFileSystemWatcher watcher_;
    QTimer portListTimer_;
    QSet<QString> portList_;
    bool running_ = false;
};

} // namespace vantrel::cli
