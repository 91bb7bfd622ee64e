#pragma once

// The platform's finance list (/es/finance_list) over the ledger's records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::sandbox {

class TLedger;

inline constexpr const char* kTipsFinanceBadQuery = "查询参数错误！";

// The text as CDATA sections: one, or several in a row when the text holds "]]>", which
// cannot stay inside one.
std::string CDataSections(std::string_view text);

// Unix seconds of midnight at the start of a "yyyy-MM-dd" day in the platform's local time,
// or nullopt for anything else.
std::optional<int64_t> DayStart(std::string_view day);

// One page of the account's records, newest first, as the platform answers the list:
// type 0 all, 1 Corvex, 2 shop software; "do" "all", or "search" with the exact order
// number in "param"; days date1 to date2 inclusive; 25 to a page from page 1. A query the
// platform cannot read is refused with kTipsFinanceBadQuery.
std::string FinanceListReply(TLedger& ledger, std::string_view account, std::string_view type,
                             std::string_view action, std::string_view date1, std::string_view date2,
                             std::string_view orderId, std::string_view page);

}  // namespace lumora::sandbox
