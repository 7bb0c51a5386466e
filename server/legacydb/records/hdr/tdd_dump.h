// The text of every record of the open old database, by symbolic name, the
// way the conversion reads it (legacydump prints it; the fuzz targets read
// through it).
//
// For each record type (slot order): "<type name> <address>", then
// "  <field>=<value>" per field in its typed form; a text field gives
// "  <field>=<address of its chain>" and "  <field>:<line>" per line.
// Then each virtual record: "virtual <name> of <type name>", the passing
// records in slot order and, per key field, the filtered key scan. Then
// every key and the owner of every connected member are read, not printed:
// damage there ends the dump as it would end a conversion.
// Bytes outside printable ASCII, the backslash and line ends are escaped
// ("\n", "\\", "\xHH") so that one value stays on one line.
#pragma once

#include <cstdio>

// Writes the dump of the database that tdd_open opened last as it reads it;
// false when a write failed or a text chain ended early (its warning went
// to the warning handler).
bool tdd_dump_database(std::FILE* out);
