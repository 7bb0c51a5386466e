// The item and transaction quantity update: everything read once, summed in
// memory, and only changed rows written back in batches.
#include "QuantityUpdate.h"

#include <algorithm>
#include <cmath>

#include "ConversionLog.h"
#include "ConverterFacades.h"
#include "KillHook.h"
#include "SQLBatch.h"
#include "TableWriter.h"

namespace duvodu {

namespace {

// Passed to Execute by each of the three selects here, so the item, transaction and allocation
// reads share one setting.
constexpr int32_t kRowsPerFetch = 1000;

// Bisection, so `rows` must already be in ascending id order; both load functions sort their list
// before anything is looked up in it. The pointer leads into the vector and is good only until
// that vector grows, is sorted or is cleared.
template <class T>
T* FindById(std::vector<T>& rows, SQLId T::*idMember, const SQLId& id) {
  if (id.IsNull()) return nullptr;
  auto it = std::lower_bound(rows.begin(), rows.end(), id.value,
                             [&](const T& row, int32_t v) { return (row.*idMember).value < v; });
  // lower_bound gives the first row whose id is not smaller, which need not be a match: with ids
  // 2, 5 and 9, a search for 6 lands on 9 and must be turned down.
  if (it == rows.end() || (*it.*idMember).value != id.value) return nullptr;
  return &*it;
}

// The comparison is strict: a difference of exactly kQuantityTolerance counts as a change and gets
// the row written.
bool Equal(double a, double b) { return std::fabs(a - b) < kQuantityTolerance; }

void LoadItemQuantities(QuantityUpdateState& q) {
  QtyItem row;
  SQLArraySelect select;
  select.BindId("M_ITEM.ITEMID", &row.itemId);
  select.BindDouble("M_ITEM.TORECEIVEQTY", &row.storedToReceive, 0);
  select.BindDouble("M_ITEM.TOCONSUMEQTY", &row.storedToConsume, 0);
  select.BindDouble("M_ITEM.TOPRODUCEQTY", &row.storedToProduce, 0);
  select.BindDouble("M_ITEM.TODELIVERQTY", &row.storedToDeliver, 0);
  select.BindDouble("M_ITEM.FIRMALLOCATIONQTY", &row.storedFirmAllocation, 0);
  select.BindDouble("M_ITEM.TEMPALLOCATIONQTY", &row.storedTempAllocation, 0);
  select.AddTable("M_ITEM");
  select.Execute(kRowsPerFetch);
  // Only the stored quantities are bound: the row's sums stay 0.
  while (select.Fetch()) q.items.push_back(row);
  // FindQtyItem bisects this list while the transactions are read, so the order must be in place
  // before AccumulateTransactionQuantities starts.
  std::stable_sort(q.items.begin(), q.items.end(),
                   [](const QtyItem& a, const QtyItem& b) { return a.itemId.value < b.itemId.value; });
}

// Needs q.items loaded and sorted. Each fetched row does two things: it becomes an entry of
// q.transactions, and its quantities are added to the item it names.
void AccumulateTransactionQuantities(QuantityUpdateState& q) {
  SQLId itemId, transactionId;
  int32_t type = 0;
  double quantity = 0, firm = 0, temp = 0, invFirm = 0, invTemp = 0;
  SQLArraySelect select;
  select.BindId("M_TRANSACTION.ITEMID", &itemId);
  select.BindId("M_TRANSACTION.TRANSACTIONID", &transactionId);
  select.BindDouble("M_TRANSACTION.QTY", &quantity, 0);
  select.BindInt("M_TRANSACTION.TRANSACTIONTYPE", &type, 0);
  select.BindDouble("M_TRANSACTION.FIRMALLOCATIONQTY", &firm, 0);
  select.BindDouble("M_TRANSACTION.TEMPALLOCATIONQTY", &temp, 0);
  select.BindDouble("M_TRANSACTION.INVFIRMALLOCQTY", &invFirm, 0);
  select.BindDouble("M_TRANSACTION.INVTEMPALLOCQTY", &invTemp, 0);
  select.AddTable("M_TRANSACTION");
  SQLWhereText& where = select.Where();
  where.Append(" (");
  // The condition becomes " (M_TRANSACTION.TRANSACTIONTYPE=1 OR M_TRANSACTION.TRANSACTIONTYPE=3 OR
  // ...) ". The list, the loop bound of 4 and the switch below go together: a type added only here
  // would be loaded but added to no item sum.
  const int32_t types[] = {1, 3, 5, 7};
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) where.Append(" OR ");
    where.Append("M_TRANSACTION.TRANSACTIONTYPE").Append("=").AppendInt(types[i]);
  }
  where.Append(") ");
  select.Execute(kRowsPerFetch);
  while (select.Fetch()) {
    QtyTransaction t;
    t.transactionId = transactionId;
    t.quantity = quantity;
    t.storedFirmAllocation = firm;
    t.storedTempAllocation = temp;
    // Stored before the item lookup, so a transaction whose item is not found still collects its
    // allocations and is still written back.
    q.transactions.push_back(t);
    QtyItem* item = FindQtyItem(q, itemId);
    if (item == nullptr) {
      ++q.counts.transactionsWithoutItem;
      continue;
    }
    switch (type) {
      case 1:
        item->received += quantity;
        break;
      case 3:
        item->delivered += quantity;
        break;
      case 5:
        item->consumed += quantity;
        break;
      case 7:
        item->produced += quantity;
        break;
    }
    // Only types 3 and 5 add to the item's allocation sums. A type 3 row with quantity 10, invFirm
    // 4 and invTemp 1 adds 10 to delivered, 4 to firmAllocated and 1 to tempAllocated; the same
    // row with type 1 adds 10 to received and nothing else.
    if (type == 3 || type == 5) {
      item->firmAllocated += invFirm;
      item->tempAllocated += invTemp;
    }
  }
  // LoadAllocations looks transactions up by bisection, so this must be done before its first
  // call.
  std::stable_sort(q.transactions.begin(), q.transactions.end(), [](const QtyTransaction& a, const QtyTransaction& b) {
    return a.transactionId.value < b.transactionId.value;
  });
}

// `sum` selects the total to fill, which lets one function serve both allocation tables. The full
// quantity goes to both ends: QTY 5 between consumption 12 and production 30 adds 5 to each of the
// two transactions.
void LoadAllocations(QuantityUpdateState& q, const char* table, double QtyTransaction::*sum) {
  const std::string t = std::string(table) + ".";
  SQLId consumption, production;
  double quantity = 0;
  SQLArraySelect select;
  select.BindId(t + "CONSUMPTIONID", &consumption);
  select.BindId(t + "PRODUCTIONID", &production);
  select.BindDouble(t + "QTY", &quantity, 0);
  select.AddTable(table);
  select.Execute(kRowsPerFetch);
  while (select.Fetch()) {
    // A null end is passed over silently; only an id that is set but not among the loaded
    // transactions is counted.
    for (const SQLId* end : {&consumption, &production}) {
      QtyTransaction* tr = FindQtyTransaction(q, *end);
      if (tr != nullptr)
        tr->*sum += quantity;
      else if (!end->IsNull())
        ++q.counts.allocationsNotLoaded;
    }
  }
}

// Filled by position in WriteItemQuantities. The six quantities share one type, so a changed
// member order would still compile and put sums into the wrong columns.
struct ItemTotalsRow {
  SQLId itemId;
  double toReceive, toConsume, toProduce, toDeliver, firm, temp;
  SQLTime modified;
};
struct TransactionTotalsRow {
  SQLId transactionId;
  double firm, temp;
  SQLTime modified;
};

void WriteItemQuantities(QuantityUpdateState& q, SQLTime now) {
  BatchUpdater<ItemTotalsRow> update("M_ITEM");
  update.Double("TORECEIVEQTY", &ItemTotalsRow::toReceive)
      .Double("TOCONSUMEQTY", &ItemTotalsRow::toConsume)
      .Double("TOPRODUCEQTY", &ItemTotalsRow::toProduce)
      .Double("TODELIVERQTY", &ItemTotalsRow::toDeliver)
      .Double("FIRMALLOCATIONQTY", &ItemTotalsRow::firm)
      .Double("TEMPALLOCATIONQTY", &ItemTotalsRow::temp)
      .Time("MODIFICATIONDATE", &ItemTotalsRow::modified)
      .WhereId("ITEMID", &ItemTotalsRow::itemId);
  for (const QtyItem& i : q.items) {
    // One differing quantity is enough to write all six columns; a row is skipped only when all
    // six agree within the tolerance.
    if (Equal(i.storedToReceive, i.received) && Equal(i.storedToConsume, i.consumed) &&
        Equal(i.storedToProduce, i.produced) && Equal(i.storedToDeliver, i.delivered) &&
        Equal(i.storedFirmAllocation, i.firmAllocated) && Equal(i.storedTempAllocation, i.tempAllocated))
      continue;
    update.Add(ItemTotalsRow{i.itemId, i.received, i.consumed, i.produced, i.delivered, i.firmAllocated,
                             i.tempAllocated, now});
    ++q.counts.itemsUpdated;
  }
  // Must follow the last Add, so that rows still waiting in an unfilled batch reach the table.
  update.Flush();
  // The items are not needed once written. clear() alone keeps the capacity, hence the shrink
  // request; from here on FindQtyItem finds nothing.
  q.items.clear();
  q.items.shrink_to_fit();
}

void WriteTransactionQuantities(QuantityUpdateState& q, SQLTime now) {
  BatchUpdater<TransactionTotalsRow> update("M_TRANSACTION");
  update.Double("FIRMALLOCATIONQTY", &TransactionTotalsRow::firm)
      .Double("TEMPALLOCATIONQTY", &TransactionTotalsRow::temp)
      .Time("MODIFICATIONDATE", &TransactionTotalsRow::modified)
      .WhereId("TRANSACTIONID", &TransactionTotalsRow::transactionId);
  for (const QtyTransaction& t : q.transactions) {
    if (Equal(t.storedFirmAllocation, t.firmAllocated) && Equal(t.storedTempAllocation, t.tempAllocated)) continue;
    update.Add(TransactionTotalsRow{t.transactionId, t.firmAllocated, t.tempAllocated, now});
    ++q.counts.transactionsUpdated;
  }
  update.Flush();
  q.transactions.clear();
  q.transactions.shrink_to_fit();
}

}  // namespace

QtyItem* FindQtyItem(QuantityUpdateState& q, const SQLId& id) { return FindById(q.items, &QtyItem::itemId, id); }
QtyTransaction* FindQtyTransaction(QuantityUpdateState& q, const SQLId& id) {
  return FindById(q.transactions, &QtyTransaction::transactionId, id);
}
const QuantityUpdateCounts& LastQuantityUpdateCounts(const QuantityUpdateState& q) { return q.counts; }

// The order is fixed: items before transactions, which add to them, and transactions before
// allocations. The sums come from columns that are not written here, so a repeated run reaches the
// same totals and skips the rows that already hold them.
void UpdateItemAndTransactionQuantities(QuantityUpdateState& q) {
  q.counts = QuantityUpdateCounts{};
  q.items.clear();
  q.transactions.clear();
  LoadItemQuantities(q);
  AccumulateTransactionQuantities(q);
  LoadAllocations(q, "M_FIRMALLOCATION", &QtyTransaction::firmAllocated);
  LoadAllocations(q, "M_TEMPALLOCATION", &QtyTransaction::tempAllocated);
  // Taken once, so the changed rows of both tables carry the same MODIFICATIONDATE.
  const SQLTime now = NowTimeValue();
  KillPoint("quantity:loaded");
  WriteItemQuantities(q, now);
  KillPoint("quantity:items");
  WriteTransactionQuantities(q, now);
  KillPoint("quantity:transactions");
  if (q.counts.transactionsWithoutItem > 0 || q.counts.allocationsNotLoaded > 0)
    LogFileOnly(
        "\nQuantity update: %lld transactions name an item not in M_ITEM, %lld allocation ends name a "
        "transaction not loaded; nothing was added for them.\n",
        static_cast<long long>(q.counts.transactionsWithoutItem),
        static_cast<long long>(q.counts.allocationsNotLoaded));
}

}  // namespace duvodu
