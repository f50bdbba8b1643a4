// Fuzz target of the table form of a list of records: any input must neither
// crash nor read past its end, and a list that takes the form must stand for
// exactly the records it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "web/reply_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto table = quill::reply_table(text);
  if (!table) return 0;
  const auto list = nlohmann::ordered_json::parse(text, nullptr, false);
  if (list.is_discarded()) return 0;  // not JSON: the page would refuse either form
  const auto parsed = nlohmann::ordered_json::parse(*table, nullptr, false);
  if (parsed.is_discarded()) std::abort();
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const auto& values : parsed.at("rows")) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (size_t k = 0; k < parsed.at("keys").size(); ++k) record[parsed["keys"][k].get<std::string>()] = values.at(k);
    records.push_back(record);
  }
  if (records != list) std::abort();
  return 0;
}
