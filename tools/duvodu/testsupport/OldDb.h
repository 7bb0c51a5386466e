#pragma once
// An old database generated for a test into a short temporary folder
// (/tmp/xxXXXXXX: the reader limits paths to 48 characters), removed again at
// the end. Generate once per suite: a database takes about half a second.
#include <memory>
#include <string>

namespace duvodu {

namespace duvodutest {

class OldDb {
 public:
  // A sample of tests/fixtures/oldschema ("happy", "altrouting", "empty", "bad-...").
  static OldDb Sample(const std::string& name);
  // A sample edited by a Python body run with `db` bound to the sample's
  // describe.OldDb, e.g. "db.add('HOR', 'c1', {20013: 'sec'}, cod='C1')".
  static OldDb FromPython(const std::string& sample, const std::string& body);

  OldDb(OldDb&& other) noexcept;
  OldDb& operator=(OldDb&& other) noexcept;
  OldDb(const OldDb&) = delete;
  OldDb& operator=(const OldDb&) = delete;
  ~OldDb();

  const std::string& Folder() const { return folder_; }
  // The schema path as tdd_open takes it: the folder and "ulvdb", no ".dbd".
  std::string SchemaPath() const;

  // The database opened through the record layer; closed when it ends.
  class OpenDatabase {
   public:
    explicit OpenDatabase(const OldDb& db);
    ~OpenDatabase();
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
  };
  // Opens the database (tdd_init, tdd_open); throws std::runtime_error with
  // the record layer's status when it refuses. One open database at a time.
  [[nodiscard]] std::unique_ptr<OpenDatabase> Open() const { return std::make_unique<OpenDatabase>(*this); }

 private:
  explicit OldDb(std::string folder) : folder_(std::move(folder)) {}
  static OldDb Generate(const std::string& sample, const std::string& body);
  std::string folder_;
};

}  // namespace duvodutest

}  // namespace duvodu
