#include "link/passphrase.h"

#include <utility>

namespace vantrel {

void wipeBytes(QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Through a volatile pointer: a store to memory about to be freed is otherwise one the
    // compiler may leave out.
    volatile char* data = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        data[i] = 0;
    bytes.clear();
}

Passphrase::Passphrase(QByteArray&& bytes) : bytes_(std::move(bytes)) {}

Passphrase::~Passphrase()
{
    wipe();
}

Passphrase::Passphrase(Passphrase&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}

Passphrase& Passphrase::operator=(Passphrase&& other) noexcept
{
    if (this != &other) {
        wipe();
        bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
}

void Passphrase::wipe()
{
    wipeBytes(bytes_);
}

} // namespace vantrel
