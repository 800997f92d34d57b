// The host's documents that the benchmarks send: the first request naming
// the simulator's folder, and the sale with the text its approval carries.
#pragma once

#include <string>

namespace tarnex::bench {

inline constexpr char kSale[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<AUTHTRANSACTION task=\"authorize\" terminalId=\"T1\" orderId=\"B-17\">\r\n"
    "  <AUTHOPERATIONS>\r\n"
    "    <AUTHOPERATION payId=\"1\" transactionStatus=\"created\" value=\"12.50\" "
    "transactionNumber=\"17\" extIntegerInfo=\"0\" inputType=\"manual\" payTransType=\"pay\"/>\r\n"
    "  </AUTHOPERATIONS>\r\n"
    "</AUTHTRANSACTION>\r\n";
inline constexpr char kSaleApproved[] =
    "task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"0\"";

inline std::string AuthInit(const std::string& gatewayFolder) {
  return "<AUTHINIT MaxProtocolVersion=\"55\"><DriverParameters><Parameter Name=\"ZorbsslPath\" "
         "StringValue=\"" +
         gatewayFolder + "\"/></DriverParameters></AUTHINIT>";
}

}  // namespace tarnex::bench
