#pragma once
// Schema versions of the server database and the steps between them.

namespace zeviserver {
namespace sql {
class Database;
}

// Brings the database to the newest version; returns that version. A fresh
// database runs every step from the first, the same path an old file takes.
int migrateSchema(sql::Database& db);

// The first version's table, as an older build wrote it. Exposed so tests
// can build a database of that version.
extern const char* const kSchemaVersion1;
}  // namespace zeviserver
