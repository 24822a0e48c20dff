/*
 * Checks how the record of one flashed unit is written out, as a line of JSON and as a CSV row.
 * Both forms are made from the same filled-in record, whose summary goes through the parser first,
 * so the parser is tested along with the writers. Sparse records then show what becomes of missing
 * values, a broken summary, bytes that are not UTF-8 and text that needs CSV quoting.
 */
#include "station/unit_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using json = nlohmann::ordered_json;

// A summary as fwx writes it, with a stage of each.
const char* const kSummary = R"({"exit_code": 13, "status": 13, "fwx_version": "1.0",
  "payload_label": "release 4.2", "test_image": false, "modem_code_crc16": "0xD466",
  "stages": [{"name": "loader", "bytes": 1343, "seconds": 0.117},
             {"name": "modem code", "bytes": 6000, "seconds": 0.5}],
  "modem": {"country": "0xE2", "platform": "0x0D"}})";

station::UnitRecord failedRecord() {
    station::UnitRecord record;
    record.slot = "A1";
    record.device = "/dev/ttyUSB0";
    record.usbSerial = "FT1234";
    record.attempt = 2;
    record.retried = true;
    record.started = "2026-11-01T12:03:04Z";
    // Has a fourth decimal on purpose: both the JSON and the CSV are expected to round it to
    // 12.346.
    record.seconds = 12.3456;
    record.result = "failed";
    record.exitCode = 13;
    record.statusText = "ERROR(13) Modem not responding";
    record.summary = station::parseSummary(kSummary);
    return record;
}

TEST(UnitRecord, one_json_line_holds_the_unit_and_fwxs_summary) {
    const std::string line = station::jsonLine(failedRecord());
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const json record = json::parse(line);
    EXPECT_EQ(record["slot"], "A1");
    EXPECT_EQ(record["device"], "/dev/ttyUSB0");
    EXPECT_EQ(record["usb_serial"], "FT1234");
    EXPECT_EQ(record["attempt"], 2);
    EXPECT_EQ(record["retried"], true);
    EXPECT_EQ(record["started"], "2026-11-01T12:03:04Z");
    EXPECT_DOUBLE_EQ(record["seconds"].get<double>(), 12.346);
    EXPECT_EQ(record["result"], "failed");
    EXPECT_EQ(record["exit_code"], 13);
    EXPECT_EQ(record["status_text"], "ERROR(13) Modem not responding");
    EXPECT_EQ(record["summary"]["stages"][1]["bytes"], 6000);
    // This holds only because the file parses with ordered_json, which keeps the order of the
    // text. Plain nlohmann::json sorts its keys and would give "attempt" first.
    EXPECT_EQ(record.begin().key(), "slot") << "the record's own fields first";
}

TEST(UnitRecord, what_is_unknown_is_null_and_any_bytes_make_valid_json) {
    station::UnitRecord record;
    record.slot = "B2";
    record.device = "/dev/odd\xff\x1b";
    record.result = "gone";
    record.summary = station::parseSummary("{\"exit_code\": 1,");  // cut short
    const json parsed = json::parse(station::jsonLine(record));
    EXPECT_TRUE(parsed["usb_serial"].is_null());
    EXPECT_TRUE(parsed["exit_code"].is_null());
    EXPECT_TRUE(parsed["summary"].is_null());
    // The byte 0xFF is never valid in UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
    // The escape character is valid, so it survives the round trip unchanged.
    EXPECT_EQ(parsed["device"], "/dev/odd\xEF\xBF\xBD\x1b");
}

TEST(UnitRecord, the_csv_row_has_the_header_columns_and_quotes_what_needs_it) {
    EXPECT_EQ(station::csvHeader(),
              "slot,device,usb_serial,attempt,started,seconds,result,exit_code,status_text,"
              "version,payload_label,test_image,modem_code_crc16,country,platform,loader_bytes,"
              "loader_seconds,modem_code_bytes,modem_code_seconds\r\n");
    EXPECT_EQ(station::csvRow(failedRecord()),
              "A1,/dev/ttyUSB0,FT1234,2,2026-11-01T12:03:04Z,12.346,failed,13,"
              "ERROR(13) Modem not responding,1.0,release 4.2,false,0xD466,0xE2,0x0D,1343,0.117,"
              "6000,"
              "0.5\r\n");
    station::UnitRecord odd;
    odd.slot = "C3";
    odd.device = "/dev/a,b";
    odd.statusText = "said \"no\"\nthen left";
    odd.result = "failed";
    // An untouched record has attempt 1 and 0.000 seconds, while an unset exit code leaves its
    // field empty. With no summary, the ten columns from version on are empty too, but their
    // commas stay so that the columns still line up. The line break inside the quotes belongs to
    // the field and does not end the row.
    EXPECT_EQ(station::csvRow(odd),
              "C3,\"/dev/a,b\",,1,,0.000,failed,,\"said \"\"no\"\"\nthen left\",,,,,,,,,,\r\n");
}

}  // namespace
