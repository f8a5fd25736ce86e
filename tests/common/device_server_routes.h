#pragma once
// The ways to a reader behind a real device server that the network tests run over: raw
// TCP, RFC 2217, and RFC 2217 through a forwarder that delays each way, as a slow site
// link does.

#include "common/delay_forwarder.h"
#include "common/device_server.h"

#include <QMetaType>
#include <QString>
#include <QtTest>

#include <chrono>
#include <memory>

namespace vantrel::testing {

enum class Route { Raw, Rfc2217, Rfc2217Delayed };

// The rows of a test over every route, in the column "route".
inline void addRouteRows()
{
    QTest::addColumn<Route>("route");
    QTest::newRow("tcp") << Route::Raw;
    QTest::newRow("rfc2217") << Route::Rfc2217;
    QTest::newRow("rfc2217, 100 ms each way") << Route::Rfc2217Delayed;
}

// The port name to give the program for `route` to `server`; a delayed route starts its
// forwarder in `forwarder`, which must live as long as the port is used.
inline QString routeTo(const DeviceServer& server, Route route,
                       std::unique_ptr<DelayForwarder>& forwarder)
{
    switch (route) {
    case Route::Raw:
        return server.rawName();
    case Route::Rfc2217:
        return server.rfc2217Name();
    case Route::Rfc2217Delayed:
        forwarder =
            std::make_unique<DelayForwarder>(server.rfc2217Port, std::chrono::milliseconds{100});
        return forwarder->rfc2217Name();
    }
    return {};
}

} // namespace vantrel::testing

Q_DECLARE_METATYPE(vantrel::testing::Route)
