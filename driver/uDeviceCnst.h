// The driver core's constant tables: the terminal operations with their
// gateway codes and descriptions, and the numbering of the gateway result
// line's fields.
//
// Thread safety: constants only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnex {

// A terminal operation; indexes OpCodes and OpDescriptions.
enum class TTerminalOperation : std::uint8_t {
  Sale,
  Void,
  Return,
  TotalsReconcil,
  GetWorkKey,
  GetOperatJourn,
  PreAuthorise,
  EndPreAuthorise,
  EchoTest,
  TechnCancelLast,
  AdminMenu,
  GetReceiptCopy,
  BriefReport,
  DetailReport,
  LoadParameters,
  LoadSoftware,
  UploadAutoVoids,
  LastReceipt,
  InputData,
  TerminalInfo,
};

inline constexpr std::size_t TerminalOperationCount = 20;

// The gateway's operation code, sent in the request text.
inline constexpr std::array<std::int32_t, TerminalOperationCount> OpCodes = {
    1, 2, 3, 4, 5, 6, 9, 10, 24, 27, 29, 32, 33, 34, 35, 36, 40, 42, 43, 51};

// The operation's description (UTF-8), logged with every request.
inline constexpr std::array<std::string_view, TerminalOperationCount> OpDescriptions = {
    "оплата",
    "отмена операции в течение сеанса",
    "возврат",
    "сверка итоговых сумм",
    "запрос рабочего ключа",
    "запрос журнала операций",
    "преавторизация",
    "завершение преавторизации",
    "эхо-тест",
    "тех. отмена послед. успешн. транз.",
    "меню администратора",
    "запрос копии чека по его номеру",
    "краткий отчет",
    "полный отчет",
    "загрузка параметров на пинпад",
    "загрузка ПО на пинпад",
    "выгрузка автоотмен",
    "последний чек в пин-паде",
    "ввод данных",
    "инфо-терминала",
};

// A field of the gateway's comma-separated result line: FieldN is the N-th
// field, counted from 1, and has the value N - 1.
enum class TResultField : std::uint8_t {
  Field1,
  Field2,
  Field3,
  Field4,
  Field5,
  Field6,
  Field7,
  Field8,
  Field9,
  Field10,
  Field11,
  Field12,
  Field13,
  Field14,
  Field15,
  Field16,
  Field17,
  Field18,
  Field19,
  Field20,
  Field21,
  Field22,
  Field23,
  Field24,
  Field25,
  Field26,
  Field27,
  Field28,
  Field29,
  Field30,
  Field31,
  Field32,
  Field33,
};

inline constexpr std::size_t ResultFieldCount = 33;

// The field number (counted from 1) that each TResultField selects.
inline constexpr std::array<std::int32_t, ResultFieldCount> ResultFieldNumbers = [] {
  std::array<std::int32_t, ResultFieldCount> numbers{};
  for (std::size_t k = 0; k < ResultFieldCount; ++k) numbers[k] = static_cast<std::int32_t>(k + 1);
  return numbers;
}();

// The service menu that the driver offers, items 0 to 3; an item's number in
// decimal is its parameter. The captions are UTF-8 texts, written into the
// answer as they are; the last table is the terminal operation each item
// runs.
inline constexpr std::size_t ServiceMenuCount = 4;

inline constexpr std::array<std::string_view, ServiceMenuCount> ServiceMenuGUIDs = {
    "{6EA1ECE2-A305-4BB4-A2BA-0E2874076A83}",
    "{BF44BB11-BA14-4789-AAF5-0F675E369AF2}",
    "{A31FD621-79A4-4760-9ED0-67CBD85BDC26}",
    "{257761BF-7751-40B3-8E18-B563365690CD}",
};

inline constexpr std::array<std::string_view, ServiceMenuCount> ServiceMenuCaptions = {
    "СВЕРКА ИТОГОВ",
    "ЗАПРОС РАБОЧЕГО КЛЮЧА",
    "ЗАГРУЗКА ПАРАМЕТРОВ",
    "ЗАГРУЗКА ПО НА ПИНПАД",
};

inline constexpr std::array<TTerminalOperation, ServiceMenuCount> ServiceMenuOperations = {
    TTerminalOperation::TotalsReconcil,
    TTerminalOperation::GetWorkKey,
    TTerminalOperation::LoadParameters,
    TTerminalOperation::LoadSoftware,
};

}  // namespace tarnex
