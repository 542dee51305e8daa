// The maker's contact details that the About page shows and its links open.
#pragma once

namespace maker {

inline constexpr char kCompany[] = "Qelo Voice Chips Ltd.";
inline constexpr char kWebSite[] = "https://www.qelo.example";
inline constexpr char kSalesMail[] = "sales@qelo.example";
inline constexpr char kSupportMail[] = "support@qelo.example";
inline constexpr char kTel[] = "+1 555 0100";
inline constexpr char kFax[] = "+1 555 0101";

}  // namespace maker
