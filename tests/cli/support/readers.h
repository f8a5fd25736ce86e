#pragma once
// Simulated readers made by a test, each on its own pseudo-terminal, started as they are
// added. A test that cannot have a pseudo-terminal skips (REQUIRE_READERS).

#include "reader_sim.h"

#include <QString>
#include <QStringList>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

class Readers
{
public:
    readersim::ReaderSim& add(readersim::Faults faults = {})
    {
        sims_.push_back(std::make_unique<readersim::ReaderSim>(std::move(faults)));
        std::string error;
        if (!sims_.back()->start(&error) && why_.isEmpty())
            why_ = QString::fromStdString(error);
        return *sims_.back();
    }
    bool ok() const { return why_.isEmpty(); }
    QString why() const { return why_; }

    static QString path(const readersim::ReaderSim& sim)
    {
        return QString::fromStdString(sim.portPath());
    }
    // Every reader's port, in the order they were added.
    QStringList paths() const
    {
        QStringList all;
        for (const auto& sim : sims_)
            all << path(*sim);
        return all;
    }

    std::size_t size() const { return sims_.size(); }
    const std::unique_ptr<readersim::ReaderSim>& operator[](std::size_t i) const
    {
        return sims_[i];
    }
    const std::unique_ptr<readersim::ReaderSim>& front() const { return sims_.front(); }
    auto begin() const { return sims_.begin(); }
    auto end() const { return sims_.end(); }

private:
    std::vector<std::unique_ptr<readersim::ReaderSim>> sims_;
    QString why_;
};

} // namespace vantrel::testing

#define REQUIRE_READERS(readers)                                                                   \
    do {                                                                                           \
        if (!(readers).ok())                                                                       \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + (readers).why()));           \
    } while (false)
