// The Oracle members of the SQL layer's back-end interface over the version 7
// calls: one logon data area per connection, one cursor data area per
// statement.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KvOci7.h"
#include "OracleClient.h"
#include "SQLOracleBackEnd.h"

namespace {

// The logon data area and the host data area after it, zeroed.
struct NativeBlock {
  KvOciLda lda;
  unsigned char hda[KV_OCI_HDA_SIZE];
};
static_assert(sizeof(NativeBlock) == 1088, "the native block of a connection is 1088 bytes");

std::string ErrorMessage(const OracleCalls& oci, KvOciLda* lda, uint16_t code) {
  char buffer[512] = {};
  oci.oerhms(lda, static_cast<int16_t>(code), buffer, sizeof buffer);
  return buffer;
}

// The external type and length of a layer value type.
void ExternalType(const SQLBufferBinding& b, int32_t& type, int32_t& length) {
  length = b.elementSize;
  switch (b.type) {
    case SQLVT_STRING:
      type = KV_OCI_STRING;
      break;
    case SQLVT_LONG_RAW:
      type = KV_OCI_LONG_RAW;
      break;
    case SQLVT_DOUBLE:
      type = KV_OCI_FLOAT;
      length = 8;
      break;
    case SQLVT_DATE:
    case SQLVT_TIME:
      // The element size is the stride of an array of dates; the value is its first 7 bytes.
      type = KV_OCI_DATE;
      break;
    case SQLVT_UNSIGNED:
      // Bound unsigned: values above 2^31 stay what they are.
      type = KV_OCI_UNSIGNED;
      length = 4;
      break;
    default:
      type = KV_OCI_INTEGER;
      length = 4;
      break;
  }
}

class OracleConnection;

class OracleCursor : public SQLBackEndCursor {
 public:
  OracleCursor(std::shared_ptr<const OracleCalls> oci, KvOciLda* lda, std::shared_ptr<bool> loggedOn)
      : oci_(std::move(oci)), lda_(lda), loggedOn_(std::move(loggedOn)) {
    if (oci_->oopen(&cda_, lda_, nullptr, -1, -1, nullptr, -1) != 0) RaiseError();
  }
  ~OracleCursor() override {
    // A cursor of a connection that has logged off is gone with its logon.
    if (*loggedOn_) oci_->oclose(&cda_);
  }

  void SetRowLocking(bool) override {}

  void Prepare(const std::string& text) override {
    parameters_.clear();
    texts_.clear();
    columns_.clear();
    longValue_ = nullptr;
    if (oci_->oparse(&cda_, text.c_str(), -1, 1, 2) != 0) RaiseError();
  }

  void BindParameters(std::span<const SQLBufferBinding> parameters) override {
    parameters_.assign(parameters.begin(), parameters.end());
    inIndicators_.assign(parameters_.size(), {});
    texts_.assign(parameters_.size(), {});
    longValue_ = nullptr;
    for (size_t i = 0; i < parameters_.size(); ++i) {
      const SQLBufferBinding& b = parameters_[i];
      if (b.type == SQLVT_LONG_RAW) {
        // Its data goes in pieces while the statement executes.
        const std::string name = ":" + std::to_string(b.position);
        oci_->obindps(&cda_, 0, name.c_str(), -1, nullptr, b.elementSize, KV_OCI_LONG, 0, nullptr, nullptr, nullptr, 0,
                      0, 0, 0, 0, nullptr, nullptr, 0, 0);
        longValue_ = static_cast<const unsigned char*>(b.data);
        longSize_ = b.elementSize;
        continue;
      }
      int32_t type = 0, length = 0;
      ExternalType(b, type, length);
      int16_t* indicators = nullptr;
      if (b.indicators) {
        inIndicators_[i].assign(static_cast<size_t>(std::max(b.rows, 1)), 0);
        indicators = inIndicators_[i].data();
      }
      auto* data = static_cast<unsigned char*>(b.data);
      if (type == KV_OCI_STRING) {
        // A text may fill its element without a NUL; a STRING value must end
        // with one inside its length (ORA-01480), so the library reads a copy
        // with room for it.
        length = b.elementSize + 1;
        texts_[i].assign(static_cast<size_t>(std::max(b.rows, 1)) * static_cast<size_t>(length), 0);
        data = texts_[i].data();
      }
      oci_->obndrn(&cda_, b.position, data, length, type, -1, indicators, nullptr, -1, -1);
    }
  }

  void DefineColumns(std::span<const SQLBufferBinding> columns) override {
    columns_.assign(columns.begin(), columns.end());
    Define();
  }

  int64_t Execute(int32_t rows) override {
    delivered_ = 0;
    CopyIndicatorsIn(std::max(rows, 1));
    if (rows > 1) {
      if (oci_->oexn(&cda_, rows, 0) != 0) RaiseError(static_cast<int64_t>(cda_.rpc));
      return cda_.rpc;
    }
    if (oci_->oexec(&cda_) != 0) {
      if (cda_.rc == KV_OCI_NEED_PIECE || cda_.rc == KV_OCI_NEED_PIECE_2)
        WriteLongPieces();
      else if (cda_.rc != KV_OCI_NO_DATA_FOUND)
        RaiseError();
    }
    return cda_.rpc;
  }

  int64_t ExecuteDirect(const std::string& text) override {
    std::vector<SQLBufferBinding> columns = columns_;
    Prepare(text);
    columns_ = std::move(columns);
    Define();
    return Execute(1);
  }

  int32_t Fetch(int32_t rows) override {
    rows = std::max(rows, 1);
    const int32_t r = oci_->ofen(&cda_, rows);
    if (r != 0 && cda_.rc != KV_OCI_NO_DATA_FOUND && cda_.rc != KV_OCI_NULL_FETCHED && cda_.rc != KV_OCI_TRUNCATED)
      RaiseError();
    // The rows-processed count adds up over the fetches of one execution: the
    // last, short array comes with "no data found".
    const int64_t total = cda_.rpc;
    const int32_t got = static_cast<int32_t>(std::clamp<int64_t>(total - delivered_, 0, rows));
    delivered_ = total;
    CopyIndicatorsOut(got);
    return got;
  }

  void CloseResults() override { oci_->ocan(&cda_); }

  int32_t LastNativeCode() const override { return cda_.rc; }

 private:
  [[noreturn]] void RaiseError(int64_t rowsProcessed = -1) const {
    throw SQLBackEndError(cda_.rc, ErrorMessage(*oci_, lda_, cda_.rc), rowsProcessed);
  }

  void Define() {
    outIndicators_.assign(columns_.size(), {});
    for (size_t i = 0; i < columns_.size(); ++i) {
      const SQLBufferBinding& b = columns_[i];
      int32_t type = 0, length = 0;
      ExternalType(b, type, length);
      outIndicators_[i].assign(static_cast<size_t>(std::max(b.rows, 1)), 0);
      if (oci_->odefin(&cda_, b.position, static_cast<unsigned char*>(b.data), length, type, -1,
                       outIndicators_[i].data(), nullptr, -1, -1, nullptr, nullptr) != 0)
        RaiseError();
    }
  }

  void CopyIndicatorsIn(int32_t rows) {
    for (size_t i = 0; i < parameters_.size(); ++i) {
      const SQLBufferBinding& b = parameters_[i];
      if (!texts_[i].empty()) CopyTextsIn(b, texts_[i], rows);
      if (!b.indicators || inIndicators_[i].empty()) continue;
      const int32_t n = std::min<int32_t>(rows, static_cast<int32_t>(inIndicators_[i].size()));
      for (int32_t r = 0; r < n; ++r) inIndicators_[i][r] = b.indicators[r] < 0 ? -1 : 0;
    }
  }

  static void CopyTextsIn(const SQLBufferBinding& b, std::vector<unsigned char>& copy, int32_t rows) {
    const auto size = static_cast<size_t>(b.elementSize);
    const size_t n = std::min(static_cast<size_t>(rows), copy.size() / (size + 1));
    const auto* from = static_cast<const char*>(b.data);
    for (size_t r = 0; r < n; ++r) {
      const char* text = from + r * size;
      unsigned char* to = copy.data() + r * (size + 1);
      const size_t length = strnlen(text, size);
      std::memcpy(to, text, length);
      to[length] = '\0';
    }
  }

  void CopyIndicatorsOut(int32_t rows) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      const SQLBufferBinding& b = columns_[i];
      if (!b.indicators) continue;
      const int32_t n = std::min<int32_t>(rows, static_cast<int32_t>(outIndicators_[i].size()));
      for (int32_t r = 0; r < n; ++r)
        b.indicators[r] = outIndicators_[i][r] < 0 ? SQL_INDICATOR_NULL : outIndicators_[i][r];
    }
  }

  // Sends the long value in pieces of at most 64000 bytes as the server asks
  // for them. The last piece is marked as such for every length (an exact
  // multiple of the piece size included); a server that still wants a piece
  // after it is an error, never a silent end.
  void WriteLongPieces() {
    const unsigned char* data = longValue_;
    const int64_t size = longValue_ ? longSize_ : 0;
    int64_t offset = 0;
    for (;;) {
      uint8_t piece = 0;
      void* context = nullptr;
      uint32_t iteration = 0, index = 0;
      if (oci_->ogetpi(&cda_, &piece, &context, &iteration, &index) != 0) RaiseError();
      const int64_t remaining = size - offset;
      uint32_t length = static_cast<uint32_t>(std::min<int64_t>(remaining, KV_OCI_PIECE_SIZE));
      const bool last = remaining <= KV_OCI_PIECE_SIZE;
      if (last) piece = KV_OCI_LAST_PIECE;
      static const unsigned char kNothing = 0;
      void* at = const_cast<unsigned char*>(data ? data + offset : &kNothing);
      if (oci_->osetpi(&cda_, piece, at, &length) != 0) RaiseError();
      if (oci_->oexec(&cda_) == 0) return;
      if ((cda_.rc != KV_OCI_NEED_PIECE && cda_.rc != KV_OCI_NEED_PIECE_2) || last) RaiseError();
      offset += KV_OCI_PIECE_SIZE;
    }
  }

  std::shared_ptr<const OracleCalls> oci_;
  KvOciLda* lda_;
  std::shared_ptr<bool> loggedOn_;
  KvOciCda cda_{};
  std::vector<SQLBufferBinding> parameters_, columns_;
  std::vector<std::vector<int16_t>> inIndicators_, outIndicators_;  // the library's 2-byte indicators
  std::vector<std::vector<unsigned char>> texts_;                   // of each text parameter, each element with its NUL
  const unsigned char* longValue_ = nullptr;
  int64_t longSize_ = 0;
  int64_t delivered_ = 0;  // rows of this execution handed out so far
};

class OracleConnection : public SQLBackEndConnection {
 public:
  OracleConnection() : block_(std::make_unique<NativeBlock>()), loggedOn_(std::make_shared<bool>(false)) {
    std::memset(block_.get(), 0, sizeof(NativeBlock));
  }
  ~OracleConnection() override {
    if (*loggedOn_) oci_->ologof(&block_->lda);
    *loggedOn_ = false;
  }

  SQLDbms Dbms() const override { return SQLDbms::Oracle; }
  void LoadClientLibrary() override {
    if (!oci_) oci_ = OracleAcquireClient();
  }
  void Logon(const SQLLogonArgs& args) override {
    LoadClientLibrary();
    if (oci_->olog(&block_->lda, block_->hda, args.user.c_str(), -1, args.password.c_str(), -1, args.dataSource.c_str(),
                   -1, 0) != 0)
      throw SQLBackEndError(block_->lda.rc, ErrorMessage(*oci_, &block_->lda, block_->lda.rc));
    *loggedOn_ = true;
  }
  std::string DbmsName() override { return "Oracle"; }
  void SetAutoCommit(bool on) override { Check(on ? oci_->ocon(&block_->lda) : oci_->ocof(&block_->lda)); }
  void Commit() override { Check(oci_->ocom(&block_->lda)); }
  void Rollback() override { Check(oci_->orol(&block_->lda)); }
  // Isolation is set through SQL text on Oracle.
  int32_t GetIsolation() override { return 0; }
  void SetIsolation(int32_t) override {}
  bool CommitClosesCursors() override { return false; }
  void Disconnect(bool autoCommit) override {
    if (!*loggedOn_) return;
    if (!autoCommit) oci_->orol(&block_->lda);
    const int32_t r = oci_->ologof(&block_->lda);
    *loggedOn_ = false;
    if (r != 0) throw SQLBackEndError(0, ErrorMessage(*oci_, &block_->lda, block_->lda.rc));
  }
  std::unique_ptr<SQLBackEndCursor> OpenCursor() override {
    LoadClientLibrary();
    return std::make_unique<OracleCursor>(oci_, &block_->lda, loggedOn_);
  }

 private:
  void Check(int32_t result) {
    if (result != 0) throw SQLBackEndError(block_->lda.rc, ErrorMessage(*oci_, &block_->lda, block_->lda.rc));
  }

  std::unique_ptr<NativeBlock> block_;
  std::shared_ptr<bool> loggedOn_;
  std::shared_ptr<const OracleCalls> oci_;
};

}  // namespace

std::unique_ptr<SQLBackEndConnection> SQLMakeOracleBackEnd() { return std::make_unique<OracleConnection>(); }

void SQLRegisterOracleBackEnd() {
  SQLRegisterBackEnd(SQLDbms::Oracle, [] { return SQLMakeOracleBackEnd(); });
}
