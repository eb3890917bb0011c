#pragma once

// The privilege manager's connection as the benchmarks that drive it make
// it: its data module on the database, SYSDBA, its kept transaction started.

#include "privileges/gdata_un.h"

#include <QString>

#include <memory>

namespace bench {

inline std::unique_ptr<TGrantData> connectGrantData(const QString &path)
{
    auto data = std::make_unique<TGrantData>();
    data->grantdb.setDriverName(QStringLiteral("INTRBASE"));
    data->grantdb.setParams({QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=SYSDBA")});
    data->grantdb.open();
    data->transaction.ensure();
    return data;
}

} // namespace bench
