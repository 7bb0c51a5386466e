/* The version 7 Oracle call interface as this system uses it: the data areas,
 * the external type numbers, the return codes and the prototypes of the 19
 * calls. Written for this project from the interface's published behaviour;
 * shared by the Oracle back end (which loads the calls by name) and the
 * project's stand-in library (which exports them). C-compatible. */
#ifndef KV_OCI7_H
#define KV_OCI7_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A logon or cursor data area: 64 bytes of the caller's memory. The caller
 * reads only `rc` and `rpc`; the rest belongs to the library. */
typedef struct KvOciDataArea {
  int16_t v2_rc; /* the version 2 return code */
  uint16_t ft;   /* the SQL function code */
  uint32_t rpc;  /* rows processed */
  uint16_t peo;  /* parse error offset */
  uint8_t fc;    /* the OCI function code */
  uint8_t rcs1;
  uint16_t rc; /* the return code: 0 success, else the Oracle error number */
  uint8_t filler[50];
} KvOciDataArea;

typedef KvOciDataArea KvOciLda;
typedef KvOciDataArea KvOciCda;

enum { KV_OCI_DATA_AREA_SIZE = 64, KV_OCI_HDA_SIZE = 1024 };

/* External data types. */
enum {
  KV_OCI_INTEGER = 3,   /* signed binary integer of 1, 2, 4 or 8 bytes */
  KV_OCI_FLOAT = 4,     /* binary float of 4 or 8 bytes */
  KV_OCI_STRING = 5,    /* NUL-terminated characters */
  KV_OCI_LONG = 8,      /* long character data, sent in pieces */
  KV_OCI_DATE = 12,     /* 7 bytes: century+100, year+100, month, day, hour+1, minute+1, second+1 */
  KV_OCI_LONG_RAW = 24, /* long binary data */
  KV_OCI_UNSIGNED = 68  /* unsigned binary integer */
};

/* Return codes the caller tests. */
enum {
  KV_OCI_NO_DATA_FOUND = 1403,
  KV_OCI_NULL_FETCHED = 1405,
  KV_OCI_TRUNCATED = 1406,
  KV_OCI_NEED_PIECE = 3129,
  KV_OCI_NEED_PIECE_2 = 3130
};

/* Piece types of a value sent in pieces. */
enum { KV_OCI_ONE_PIECE = 0, KV_OCI_FIRST_PIECE = 1, KV_OCI_NEXT_PIECE = 2, KV_OCI_LAST_PIECE = 3 };

/* The pieces are at most this long. */
enum { KV_OCI_PIECE_SIZE = 64000 };

typedef int32_t (*KvOci_olog)(KvOciLda* lda, unsigned char* hda, const char* user, int32_t userLength,
                              const char* password, int32_t passwordLength, const char* dataSource,
                              int32_t dataSourceLength, uint32_t mode);
typedef int32_t (*KvOci_lda)(KvOciLda* lda); /* ologof, ocon, ocof, ocom, orol */
typedef int32_t (*KvOci_oerhms)(KvOciLda* lda, int16_t code, char* buffer, int32_t bufferSize);
typedef int32_t (*KvOci_oopen)(KvOciCda* cda, KvOciLda* lda, const char* database, int32_t databaseLength,
                               int32_t areaSize, const char* user, int32_t userLength);
typedef int32_t (*KvOci_cda)(KvOciCda* cda); /* oclose, oexec, ocan */
typedef int32_t (*KvOci_oparse)(KvOciCda* cda, const char* text, int32_t textLength, int32_t deferred,
                                uint32_t behaviour);
typedef int32_t (*KvOci_obndrn)(KvOciCda* cda, int32_t position, unsigned char* value, int32_t length, int32_t type,
                                int32_t scale, int16_t* indicator, const char* format, int32_t formatLength,
                                int32_t formatType);
typedef int32_t (*KvOci_obindps)(KvOciCda* cda, uint8_t operation, const char* name, int32_t nameLength,
                                 unsigned char* value, int32_t length, int32_t type, int32_t scale, int16_t* indicator,
                                 uint16_t* returnLength, uint16_t* returnCode, int32_t valueSkip, int32_t indicatorSkip,
                                 int32_t lengthSkip, int32_t codeSkip, uint32_t maxSize, uint32_t* currentSize,
                                 const char* format, int32_t formatLength, int32_t formatType);
typedef int32_t (*KvOci_ogetpi)(KvOciCda* cda, uint8_t* piece, void** context, uint32_t* iteration, uint32_t* index);
typedef int32_t (*KvOci_osetpi)(KvOciCda* cda, uint8_t piece, void* buffer, uint32_t* length);
typedef int32_t (*KvOci_ofen)(KvOciCda* cda, int32_t rows);
typedef int32_t (*KvOci_odefin)(KvOciCda* cda, int32_t position, unsigned char* buffer, int32_t length, int32_t type,
                                int32_t scale, int16_t* indicator, const char* format, int32_t formatLength,
                                int32_t formatType, uint16_t* returnLength, uint16_t* returnCode);
typedef int32_t (*KvOci_oexn)(KvOciCda* cda, int32_t rows, int32_t startRow);

#ifdef KV_OCI7_DECLARE_CALLS
/* The exported calls (the stand-in library defines them). */
int32_t olog(KvOciLda*, unsigned char*, const char*, int32_t, const char*, int32_t, const char*, int32_t, uint32_t);
int32_t ologof(KvOciLda*);
int32_t ocon(KvOciLda*);
int32_t ocof(KvOciLda*);
int32_t ocom(KvOciLda*);
int32_t orol(KvOciLda*);
int32_t oerhms(KvOciLda*, int16_t, char*, int32_t);
int32_t oopen(KvOciCda*, KvOciLda*, const char*, int32_t, int32_t, const char*, int32_t);
int32_t oclose(KvOciCda*);
int32_t oparse(KvOciCda*, const char*, int32_t, int32_t, uint32_t);
int32_t oexec(KvOciCda*);
int32_t obndrn(KvOciCda*, int32_t, unsigned char*, int32_t, int32_t, int32_t, int16_t*, const char*, int32_t, int32_t);
int32_t obindps(KvOciCda*, uint8_t, const char*, int32_t, unsigned char*, int32_t, int32_t, int32_t, int16_t*,
                uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t*, const char*, int32_t,
                int32_t);
int32_t ocan(KvOciCda*);
int32_t ogetpi(KvOciCda*, uint8_t*, void**, uint32_t*, uint32_t*);
int32_t osetpi(KvOciCda*, uint8_t, void*, uint32_t*);
int32_t ofen(KvOciCda*, int32_t);
int32_t odefin(KvOciCda*, int32_t, unsigned char*, int32_t, int32_t, int32_t, int16_t*, const char*, int32_t, int32_t,
               uint16_t*, uint16_t*);
int32_t oexn(KvOciCda*, int32_t, int32_t);
#endif

#ifdef __cplusplus
}
static_assert(sizeof(KvOciDataArea) == KV_OCI_DATA_AREA_SIZE, "a data area is 64 bytes");
#endif

#endif
