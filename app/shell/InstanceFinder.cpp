#include "app/shell/InstanceFinder.h"

#include "platform/InstanceChannel.h"

#include <unistd.h>

std::string FindInstanceSocketIn(const std::string& folder, const std::string& fileName, bool activate)
{
    if (folder.empty())
        return {};
    for (const std::string& socket : ListInstanceSockets(folder, static_cast<long>(::getpid()))) {
        CInstanceConnection connection;
        const CInstanceConnection::Result result = connection.Connect(socket);
        if (result == CInstanceConnection::Result::Refused) {
            // Nobody listens: an instance that ended without removing it.
            ::unlink(socket.c_str());
            continue;
        }
        // Names compare exactly: on a case-sensitive file system "Lib.qz" and "lib.qz" are two libraries.
        std::string shown;
        if (result != CInstanceConnection::Result::Ok || !connection.Send(kRecordWhichFile, {}, &shown) ||
            shown != fileName)
            continue;
        if (activate)
            connection.Send(kRecordComeToFront, {});
        return socket;
    }
    return {};
}
