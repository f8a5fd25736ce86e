#pragma once
// A passphrase in memory: held by one owner only (moved, never copied), its bytes
// overwritten when it goes, so that no freed block keeps it for the rest of the run.

#include <QByteArray>

namespace vantrel {

class Passphrase
{
public:
    Passphrase() = default;
    explicit Passphrase(QByteArray&& bytes);
    ~Passphrase();
    Passphrase(Passphrase&& other) noexcept;
    Passphrase& operator=(Passphrase&& other) noexcept;
    Passphrase(const Passphrase&) = delete;
    Passphrase& operator=(const Passphrase&) = delete;

    const QByteArray& bytes() const { return bytes_; }

private:
    void wipe();

    QByteArray bytes_;
};

// Overwrites `bytes` in place (its own buffer, not a shared copy's).
void wipeBytes(QByteArray& bytes);

} // namespace vantrel
