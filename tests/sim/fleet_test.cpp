// The fleet of simulated readers, seen from the program's side: plain TCP clients on the
// ports it listens on. The wire texts are written out again here, as in reader_sim_test.

#include "fleet.h"

#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using readersim::Faults;
using readersim::Fleet;

namespace {

using Clock = std::chrono::steady_clock;

// A program connected to one reader of the fleet.
class Client
{
public:
    explicit Client(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            closeSocket();
    }
    ~Client() { closeSocket(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void write(const std::string& bytes)
    {
        received.clear();
        arrivals.clear();
        sent = Clock::now();
        QCOMPARE(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                 static_cast<ssize_t>(bytes.size()));
    }

    // Takes what is there; false once the fleet closed the connection.
    bool readSome()
    {
        char buf[1024];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (n <= 0) {
            closed = true;
            return false;
        }
        received.append(buf, static_cast<std::size_t>(n));
        arrivals.emplace_back(Clock::now(), received.size());
        return true;
    }

    std::string received;
    // When each read ended, and how many bytes had come by then.
    std::vector<std::pair<Clock::time_point, std::size_t>> arrivals;
    Clock::time_point sent;
    bool closed = false;

private:
    void closeSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// Reads from every client at once until each has received the text that ends its reply
// (or the connection closed), or the time is up.
bool collect(const std::vector<Client*>& clients, const std::vector<std::string>& ends,
             std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = Clock::now() + timeout;
    const auto done = [&](std::size_t k) {
        return clients[k]->closed || clients[k]->received.find(ends[k]) != std::string::npos;
    };
    while (Clock::now() < deadline) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t k = 0; k < clients.size(); ++k) {
            if (!done(k)) {
                fds.push_back({clients[k]->fd(), POLLIN, 0});
                which.push_back(k);
            }
        }
        if (fds.empty())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(fds.data(), fds.size(),
                   static_cast<int>(std::max<long long>(1, left.count()))) <= 0)
            continue;
        for (std::size_t f = 0; f < fds.size(); ++f) {
            if (fds[f].revents)
                clients[which[f]]->readSome();
        }
    }
    return false;
}

std::string exchange(Client& client, const std::string& command, const std::string& end)
{
    client.write(command);
    collect({&client}, {end});
    return client.received;
}

const std::string kDefaultReply =
    "ZVERVR-SIM 1.0\tZWGD26\tZDIR0\t"
    "ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\t"
    "ZARGb0 b1 b2 b3 b4 b5 b6 b7\tZNOCNo Card\\r\\n\t"
    "ZFME\tZARE\tZFMM\tZARM\tZFMH\tZARH\tZFMI\tZARI\tZBOR01234567\r\n";

// A reader of the table: the command it is told, its acknowledgement, the setting and
// the value it held before.
struct Door
{
    std::string command;
    std::string ack;
    std::string key;
    std::string value;
    std::string before;
};

std::string listingWith(const Door& door)
{
    std::string listing = kDefaultReply;
    const std::string old = door.key + door.before;
    return listing.replace(listing.find(old), old.size(), door.key + door.value);
}

} // namespace

class FleetTest : public QObject
{
    Q_OBJECT

private slots:
    // Each reader is told something else, all at the same time; each acknowledges what it
    // was told, lists it, stores it, and none takes another's.
    void readersKeepTheirOwnSettings()
    {
        const std::vector<Door> doors = {
            {"ZWGD34\r", "ZWGD34\r", "ZWGD", "34", "26"},
            {"ZFMTMF %08X\\r\\n\r", "ZFMT0\r", "ZFMT", "MF %08X\\r\\n",
             "%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"},
            {"ZNOCNone\r", "ZNOC0\r\n", "ZNOC", "None", "No Card\\r\\n"},
            {"ZDIR1\r", "ZDIR1\r", "ZDIR", "1", "0"},
            {"ZBOR7654\r", "ZBOR0\r", "ZBOR", "7654", "01234567"},
        };
        Fleet fleet(static_cast<int>(doors.size()) + 1);
        std::string error;
        QVERIFY2(fleet.listen("127.0.0.1", 0, &error), error.c_str());
        fleet.start();
        std::vector<std::unique_ptr<Client>> owned;
        std::vector<Client*> clients;
        for (int i = 0; i < fleet.size(); ++i) {
            owned.push_back(std::make_unique<Client>(fleet.port(i)));
            QVERIFY(owned.back()->isOpen());
            clients.push_back(owned.back().get());
        }

        std::vector<std::string> acks;
        for (std::size_t k = 0; k < doors.size(); ++k) {
            clients[k]->write(doors[k].command);
            acks.push_back(doors[k].ack);
        }
        clients.back()->write("ZGET\r");
        acks.push_back("\r\n");
        QVERIFY(collect(clients, acks));
        for (std::size_t k = 0; k < doors.size(); ++k)
            QCOMPARE(clients[k]->received, doors[k].ack);
        QCOMPARE(clients.back()->received, kDefaultReply);

        for (auto* client : clients)
            client->write("ZGET\r");
        QVERIFY(collect(clients, std::vector<std::string>(clients.size(), "\r\n")));
        for (std::size_t k = 0; k < doors.size(); ++k)
            QCOMPARE(clients[k]->received, listingWith(doors[k]));
        QCOMPARE(clients.back()->received, kDefaultReply);

        for (auto* client : clients)
            client->write("ZSAV\r");
        QVERIFY(collect(clients, std::vector<std::string>(clients.size(), "ZSAV0\r")));
        for (std::size_t k = 0; k < doors.size(); ++k) {
            QCOMPARE(clients[k]->received, std::string("ZSAV0\r"));
            const auto stored = fleet.storedSettings(static_cast<int>(k));
            QCOMPARE(stored.at(doors[k].key), doors[k].value);
            // Nothing else moved from a fresh reader's value.
            auto fresh = fleet.storedSettings(fleet.size() - 1);
            fresh[doors[k].key] = doors[k].value;
            QVERIFY(stored == fresh);
        }
    }

    // Every byte of a reply crosses a 9600-baud line after the command has crossed it:
    // however late the test reads, it never holds more than the line could have carried.
    void repliesArePacedAtTheLine()
    {
        Fleet fleet(1);
        QVERIFY(fleet.listen("127.0.0.1", 0));
        fleet.start();
        Client client(fleet.port(0));
        QVERIFY(client.isOpen());
        const std::string command = "ZGET\r";
        QCOMPARE(exchange(client, command, "\r\n"), kDefaultReply);
        // 960 bytes a second, with a quarter more allowed for clocks and rounding.
        constexpr double kAllowedBytesPerSecond = 960.0 * 1.25;
        for (const auto& [when, bytes] : client.arrivals) {
            const double seconds = std::chrono::duration<double>(when - client.sent).count();
            const double carried = seconds * kAllowedBytesPerSecond - double(command.size());
            QVERIFY2(
                double(bytes) <= carried + 1,
                qPrintable(QStringLiteral("%1 bytes after %2 ms").arg(bytes).arg(seconds * 1e3)));
        }
    }

    // As ser2net does with one client per port: a second client is told and closed, and
    // the first keeps its reader.
    void secondClientIsTurnedAway()
    {
        Fleet fleet(1);
        QVERIFY(fleet.listen("127.0.0.1", 0));
        fleet.start();
        Client first(fleet.port(0));
        QCOMPARE(exchange(first, "ZWGD34\r", "\r"), std::string("ZWGD34\r"));
        Client second(fleet.port(0));
        QVERIFY(second.isOpen());
        QVERIFY(collect({&second}, {"never"}));
        QVERIFY(second.closed);
        QCOMPARE(second.received, std::string("Port already in use\r\n"));
        QCOMPARE(exchange(first, "ZDIR1\r", "\r"), std::string("ZDIR1\r"));
        QCOMPARE(fleet.connectionsAccepted(0), 1);
    }

    // A fault that would take a pty away closes the connection; the reader keeps what it
    // was told and takes the next client.
    void vanishingClosesTheConnectionAndKeepsTheReader()
    {
        Faults faults;
        faults.vanishOnKey = "ZNOC";
        faults.silentKeys = {"ZSAV"};
        Fleet fleet(2, faults);
        QVERIFY(fleet.listen("127.0.0.1", 0));
        fleet.start();
        {
            Client client(fleet.port(1));
            QCOMPARE(exchange(client, "ZWGD58\r", "\r"), std::string("ZWGD58\r"));
            // The silent store is answered by nothing before the line goes.
            client.write("ZSAV\rZNOCx\r");
            QVERIFY(collect({&client}, {"never"}));
            QVERIFY(client.closed);
            QCOMPARE(client.received, std::string());
        }
        Client again(fleet.port(1));
        QVERIFY(exchange(again, "ZGET\r", "\r\n").find("\tZWGD58\t") != std::string::npos);
        QCOMPARE(fleet.storedSettings(1).at("ZWGD"), std::string("58"));
        QCOMPARE(fleet.connectionsAccepted(1), 2);
        QCOMPARE(fleet.settings(0).at("ZWGD"), std::string("26"));
    }

    // A program that leaves halfway through a reply takes the rest of the line with it;
    // the next one is served from the start.
    void programLeavingMidReplyFreesThePort()
    {
        Fleet fleet(1);
        QVERIFY(fleet.listen("127.0.0.1", 0));
        fleet.start();
        {
            Client leaving(fleet.port(0));
            leaving.write("ZGET\r");
            QVERIFY(collect({&leaving}, {"ZWGD"}));
        }
        Client next(fleet.port(0));
        QCOMPARE(exchange(next, "ZGET\r", "\r\n"), kDefaultReply);
        QCOMPARE(fleet.connectionsAccepted(0), 2);
    }

    // What a program sent before it closed is on the line already and still reaches the
    // reader, as a device server passes on what it took.
    void bytesSentBeforeLeavingReachTheReader()
    {
        Fleet fleet(1);
        QVERIFY(fleet.listen("127.0.0.1", 0));
        fleet.start();
        {
            Client leaving(fleet.port(0));
            leaving.write("ZWGD34\r");
        }
        Client next(fleet.port(0));
        QVERIFY(exchange(next, "ZGET\r", "\r\n").find("\tZWGD34\t") != std::string::npos);
    }

    void portsInUseAreNamed()
    {
        Fleet first(1);
        QVERIFY(first.listen("127.0.0.1", 0));
        Fleet second(2);
        std::string error;
        QVERIFY(!second.listen("127.0.0.1", first.port(0), &error));
        const std::string port = std::to_string(first.port(0));
        QVERIFY2(error.rfind("127.0.0.1:" + port + ": ", 0) == 0, error.c_str());
        QVERIFY(!Fleet(1).listen("localhost", 0, &error));
        QCOMPARE(error, std::string("localhost: not a numeric IPv4 address"));
    }
};

QTEST_APPLESS_MAIN(FleetTest)
#include "fleet_test.moc"
