#pragma once
// Schema versions of the server database and the steps between them.

namespace zeviserver {
namespace sql {
class Database;
}

// Brings the database to the newest version; returns that version. A fresh
// database runs every step from the first, the same path an old file takes.
int migrateSchema(sql::Database& db);

// The first version's table and the steps after it, as older builds
// wrote them. Exposed so tests can build databases of those versions.
extern const char* const kSchemaVersion1;
extern const char* const kToVersion2;
extern const char* const kToVersion3;
extern const char* const kToVersion4;
}  // namespace zeviserver
