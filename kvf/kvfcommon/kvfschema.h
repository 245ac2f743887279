#pragma once

#include "kvfexport.h"

#include <QString>

class KVFSql;

// Creates or upgrades the database of a schema from the numbered SQL scripts
// in "<base>/dbms/kvf" and "<base>/dbms/<schema>", each script once unless its
// name holds "_always_". Throws KVFError "Failed updating database".
KVF_EXPORT void KVFInitDatabase(const QString &schema, const QString &baseFolder, bool unused,
                                const QString &role, const QString &dataSubFolder);
// Runs the scripts of one folder that belong to the pass (late: numbered 900
// and above) and were not applied before, and records them.
KVF_EXPORT void ProcessSchemaFolder(KVFSql &sql, const QString &folder, bool unused, bool late);
// Examines one piece of a script and rewrites it in place; true means skip it.
KVF_EXPORT bool KVFPragma(KVFSql &sql, QString &piece);
