// The engine's status word, its texts and the error reporter.
#include "engine_state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int32_t trv_status = 0;

namespace {

const char* const kUserTexts[54] = {
    "database not opened",
    "invalid set",
    "invalid record",
    "invalid database",
    "invalid field name",
    "invalid db_address",
    "no current record",
    "set has no current owner",
    "set has no current member",
    "key value required",
    "invalid lock value",
    "record is owner of non-empty set(s)",
    "record is member of set(s)",
    "member already owned",
    "field is a compound key",
    "record not connected to set",
    "field is not a valid key",
    "record not legal owner of set",
    "record not legal member of set",
    "must call d_setpages before opening the database",
    "incompatible dictionary file",
    "illegal attempt to delete/add system record",
    "illegal attempt to lock locked set/record",
    "attempt to access unlocked set/record",
    "transaction ID not supplied",
    "transaction already active",
    "transaction not active",
    "",
    "cannot free locks within a transaction",
    "",
    "cannot update database outside a transaction",
    "exclusive access required",
    "locks not allowed on static files",
    "unspecified or duplicate user id",
    "database path or file name too long",
    "invalid file number was passed to d_renfile",
    "field is not an optional key field",
    "field is not defined in current record type",
    "record/field has/in a compound key",
    "invalid record or set number",
    "record/set not timestamped",
    "bad DBUSERID (contains non-alphanumeric)",
    "NetBIOS has not been installed on machine",
    "",
    "",
    "no current record type",
    "invalid country table sort string",
    "database not closed",
    "invalid pointer",
    "invalid internal ID",
    "invalid lockmgr communication type",
    "invalid task",
    "Lock Manager Communication not initilized",
    "option is not implemented in this version",
};

const char* const kSystemTexts[46] = {
    "no more space on file",
    "system error",
    "page fault",
    "no working file in dio",
    "unable to allocate sufficient memory",
    "error opening file",
    "unable to get access to TAF file",
    "database TAF/log file error",
    "inconsistent database locks",
    "file record limit exceeded",
    "key file inconsistency",
    "",
    "error seeking in database file",
    "",
    "error reading from a database/overflow file",
    "lock manager synchronization error",
    "debug check interrupt",
    "network communications error",
    "automatic recovery about to occur",
    "error writing to a database/overflow file",
    "no lock manager is installed",
    "DBUSERID is already being used",
    "the lock manager is busy",
    "attempt to lock discarded memory",
    "TDM Semaphore error",
    "",  // -925: the lock manager's text
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "error closing file",
    "trv_QUERY not linked with torvel.dll",
    "unable to update file due to READONLY option",
    "file in use",
    "share not loaded",
    "must run in protected mode",
    "recovery failed",
    "TAF-lockmgr synchronization error",
    "Block-IO page sizes must be multiples of 512",
};

const char* const kLockManagerTexts[15] = {
    "",
    "unable to create DBL file",
    "unable to open DBL file",
    "unable to unlock DBL file",
    "unable to create GUARD file",
    "unable to unlink GUARD file",
    "GUARD file is out of sync",
    "no lock manager found",
    "duplicate userid",
    "lock manager busy",
    "time out",
    "attempt to use lmc_trans befor call to lmc_open",
    "lock manager synchronization error",
    "error is handled by TDM",
    "unknown error, possible memory corruption",
};

const char* lock_manager_text() {
  int s = trv::engine().lmc_error;
  if (s < 0 || s > 14) s = 14;
  return kLockManagerTexts[s];
}

}  // namespace

const char* trv_status_text(int32_t code) {
  if (code <= -1 && code >= -54) return kUserTexts[-code - 1];
  if (code == TRV_ERR_LOCK_MANAGER) {
    // Only the file-based lock manager provides texts; without it the
    // network text stands in, as when the text entry fails.
    return trv::engine().lmc_type == 4 ? lock_manager_text() : kSystemTexts[17];
  }
  if (code <= -900 && code >= -945) return kSystemTexts[-code - 900];
  return "";
}

const char* trv_status_label(int32_t code) {
  if (code == TRV_ERR_LOCK_MANAGER) return "LMC error";
  if (code <= -1 && code >= -54) return "USER error";
  return "SYSTEM error";  // also for codes outside both tables
}

int trv_error(int32_t code) { return trv::report_error(code, code < 0 ? trv_status_text(code) : ""); }

int trv::report_error(int32_t code, const char* text) {
  if (code >= 0) {
    trv_status = code;
    return code;
  }
  int saved_errno = errno;
  auto& e = trv::engine();
  if (e.quiet > 0) {
    ++e.quiet_errors;
  } else if (e.hook) {
    e.hook(code, text);
  } else {
    std::fprintf(stderr, "\n*** Torvel Data Manager %s:  %d, %s\n", trv_status_label(code), code, text);
    std::fprintf(stderr, "C errno = %d: %s\n", saved_errno, std::strerror(saved_errno));
    // Only a user at a terminal can answer; a pipe or /dev/null must not block.
    if (isatty(STDIN_FILENO)) {
      std::fputs("press <return> to continue ", stderr);
      std::fflush(stderr);
      int c;
      while ((c = std::getchar()) != EOF && c != '\n') {
      }
    }
  }
  trv_status = code == TRV_ERR_DEBUG_CHECK ? 0 : code;
  return trv_status;
}

const char* trv_error_place() {
  static std::string text;
  const auto& e = trv::engine();
  const auto& p = e.place;
  text.clear();
  if (p.kind == trv::Engine::Place::None) return "";
  if (p.file >= 0 && size_t(p.file) < e.files.size()) text = e.files[size_t(p.file)].name;
  if (!text.empty() && p.kind != trv::Engine::Place::Header) text += ", ";
  if (p.kind == trv::Engine::Place::Record)
    text += "record [" + std::to_string(p.value >> 24) + ":" + std::to_string(p.value & 0xFFFFFF) + "]";
  else if (p.kind == trv::Engine::Place::Page)
    text += "page " + std::to_string(p.value);
  else if (text.empty())
    return "";
  else
    text += ", header";
  if (p.link != 0) {
    // The link that names no slot, after the record that holds it.
    text += " (its link to ";
    if (p.link_file >= 0 && size_t(p.link_file) < e.files.size()) text += e.files[size_t(p.link_file)].name + ", ";
    text += "record [" + std::to_string(p.link >> 24) + ":" + std::to_string(p.link & 0xFFFFFF) + "])";
  }
  return text.c_str();
}

db_address trv_error_place_address() {
  const auto& p = trv::engine().place;
  return p.kind == trv::Engine::Place::Record ? p.value : 0;
}

int trv_set_error_hook(trv_error_hook hook) {
  trv::ensure_defaults();
  trv::engine().hook = hook;
  return trv::set_status(0);
}

int trv_announce_recovery() {
  trv_error(TRV_ERR_RECOVERY);
  return trv::set_status(0);
}
