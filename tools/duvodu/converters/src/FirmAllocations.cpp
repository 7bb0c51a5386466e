#include "FirmAllocations.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "AltRouting.h"
#include "ConverterFacades.h"
#include "ConverterFrame.h"
#include "ConverterIds.h"
#include "ConversionRun.h"
#include "StepContext.h"
#include "ConverterWalks.h"
#include "OldRecord.h"
#include "OldSchema.h"
#include "TableWriter.h"
#include "TargetReads.h"

namespace duvodu {

using namespace oldrec;

namespace {

constexpr int32_t kTypeMto = 2;
constexpr int32_t kTypeLinkedMo = 3;

uint32_t Low32(const SQLId& id) { return static_cast<uint32_t>(id.value); }

struct FirmAllocationRow {
  SQLId id;
  SQLId productionId;
  SQLId consumptionId;
  double qty = 0.0;
};

struct QuantityRow {
  double qty = 0.0;
  SQLId transactionId;
};

struct TypeRow {
  SQLId firmAllocationId;
};

// The firm allocations the condition finds, fetched whole before anything is updated.
std::vector<SQLId> SelectIds(const std::vector<const char*>& tables, const std::string& where) {
  return SelectTargetIds(tables, "M_FIRMALLOCATION.FIRMALLOCID", where);
}

void SetFirmAllocationType(const std::vector<SQLId>& ids, int32_t type) {
  BatchUpdater<TypeRow> updater("M_FIRMALLOCATION");
  updater.Constant("M_FIRMALLOCATION.FIRMALLOCTYPE", type);
  updater.WhereId("FIRMALLOCID", &TypeRow::firmAllocationId);
  for (const SQLId& id : ids) updater.Add(TypeRow{id});
  updater.Flush();
}

// The row holds the sum already: the transactions' step wrote it so. Only
// the same bits count, so that an update left out changes nothing.
bool WrittenWith(const WrittenQuantities& written, const SQLId& id, double sum) {
  const double* value = id.IsNull() ? nullptr : written.Find(id.value);
  return value && std::bit_cast<uint64_t>(*value) == std::bit_cast<uint64_t>(sum);
}

}  // namespace

std::vector<std::pair<SQLId, double>> FirmAllocationSums(std::vector<AllocationEntry>& list) {
  std::sort(list.begin(), list.end(), [](const AllocationEntry& a, const AllocationEntry& b) {
    if (Low32(a.transactionId) != Low32(b.transactionId)) return Low32(a.transactionId) < Low32(b.transactionId);
    return a.firmFlag < b.firmFlag;
  });
  std::vector<std::pair<SQLId, double>> sums;
  for (const AllocationEntry& e : list) {
    if (sums.empty() || Low32(sums.back().first) != Low32(e.transactionId)) sums.emplace_back(e.transactionId, 0.0);
    if (e.firmFlag == frmttc::kFirm) sums.back().second += e.qty;
  }
  return sums;
}

void ClassifyMtoFirmAllocations() {
  SetFirmAllocationType(SelectIds({"M_FIRMALLOCATION", "M_COLINEITEM", "M_TRANSACTION"},
                                  "M_COLINEITEM.MTO = 1 AND M_TRANSACTION.TRANSACTIONTYPE = 3"
                                  " AND M_COLINEITEM.COLINEITEMID = M_TRANSACTION.COLINEITEMID"
                                  " AND M_TRANSACTION.TRANSACTIONID = M_FIRMALLOCATION.CONSUMPTIONID"),
                        kTypeMto);
}

void ClassifyLinkedMoFirmAllocations() {
  SetFirmAllocationType(SelectIds({"M_FIRMALLOCATION", "M_TRANSACTION", "M_MO"},
                                  "M_MO.LINKEDTOMOSTEPID IS NOT NULL AND M_TRANSACTION.TRANSACTIONTYPE = 7"
                                  " AND M_MO.MOID = M_TRANSACTION.MOID"
                                  " AND M_TRANSACTION.TRANSACTIONID = M_FIRMALLOCATION.PRODUCTIONID"
                                  " AND M_TRANSACTION.ITEMID = M_MO.ITEMID"),
                        kTypeLinkedMo);
}

void ConvertFirmAllocations(StepContext& step) {
  int32_t& counter = step.Counter("M_FIRMALLOCATION");
  TableWriter<FirmAllocationRow> writer("M_FIRMALLOCATION");
  writer.Id("FIRMALLOCID", &FirmAllocationRow::id)
      .Id("PRODUCTIONID", &FirmAllocationRow::productionId)
      .Id("CONSUMPTIONID", &FirmAllocationRow::consumptionId)
      .Double("QTY", &FirmAllocationRow::qty);
  writer.Now("CREATIONDATE").Now("MODIFICATIONDATE").Constant("FIRMALLOCTYPE", 1);
  step.TrackIf(writer, false, IdKind::kPrimary);  // no ids kept
  std::vector<AllocationEntry> list;
  EnsureAltRoutingList(step.Run().AltRouting());

  ForEachRecord(kDbttc, [&](OldRecord& allocation) {
    const db_address consumer = OwnerAddr(kSetConsumerAllocations);
    const db_address producer = OwnerAddr(kSetProducerAllocations);
    if (ExcludedTransaction(step.Run().AltRouting(), consumer) ||
        ExcludedTransaction(step.Run().AltRouting(), producer))
      return;
    FirmAllocationRow row{};
    row.consumptionId = step.PrimaryId(consumer, "DBTTC consuming transaction");
    row.productionId = step.PrimaryId(producer, "DBTTC producing transaction");
    row.qty = allocation.F64(dbttc::kQtyttc);
    const int32_t firm = allocation.I32(dbttc::kFrmttc);
    list.push_back({row.consumptionId, row.qty, firm});
    list.push_back({row.productionId, row.qty, firm});
    if (firm != 0) {
      row.id = NextIdOf(counter);
      writer.Add(row, allocation.Address(), row.id);
    }
    TickProgress(step.Run());
  });
  writer.Flush();

  BatchUpdater<QuantityRow> updater("M_TRANSACTION");
  updater.Double("FIRMALLOCATIONQTY", &QuantityRow::qty).WhereId("TRANSACTIONID", &QuantityRow::transactionId);
  // Every transaction an allocation names is set to its sum; those written
  // with that very value by the transactions' step are left as they are.
  WrittenQuantities& written = step.Run().WrittenFirmAllocations();
  for (const auto& [transactionId, sum] : FirmAllocationSums(list))
    if (!WrittenWith(written, transactionId, sum)) updater.Add(QuantityRow{sum, transactionId});
  updater.Flush();
  list.clear();
  written.Clear();

  ClassifyMtoFirmAllocations();
  ClassifyLinkedMoFirmAllocations();
  step.AddSummary("FirmAllocation", static_cast<int32_t>(writer.Rows()));
  step.Finish();
}

}  // namespace duvodu
