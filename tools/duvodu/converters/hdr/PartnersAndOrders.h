#pragma once
// Steps 18 and 19: the old trading partners become customers and suppliers,
// the old orders customer and purchase order headers.
#include <cstdint>
#include <string>

namespace duvodu {

class OldRecord;

class StepContext;

// DBCLI -> M_CUSTOMER / M_SUPPLIER with their addresses. The partner whose
// code equals the old database's reference code is no customer; its supplier
// id is kept as kind 6.
void ConvertCustomersAndSuppliers(StepContext& step);

// DBCMD -> M_COHEADER / M_POHEADER.
void ConvertOrderHeaders(StepContext& step);

// Old order status (DBCMD) -> header status; any other raises the logged core
// exception "COLineItem or POLineItem upgrade. Invalid status: %d. ...".
int32_t MapCoHeaderStatus(const OldRecord& order);
int32_t MapPoHeaderStatus(const OldRecord& order);

// The code of the first DBCLT of the DBSYS record, translated and trimmed;
// empty when the old database has none (no partner matches it then).
std::string ReferencePartnerCode();

}  // namespace duvodu
