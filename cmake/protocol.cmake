# The reference modem profile. A modem whose download mode expects other values is served by
# setting these cache variables at configure time; the program and the simulated modem both
# take them from the one generated header.
set(FWX_ACCESS_CODE "0x2A,0x5E,0x00,0xC3,0x7E,0x1B,0x96,0x21" CACHE STRING "The eight bytes that follow AT in the wake sequence")
set(FWX_ACK_VALUES "0x06,0x4B,0xB4" CACHE STRING "The three acknowledgement values")
set(FWX_SYNC_BYTE "0x55" CACHE STRING "The sync byte")
set(FWX_LOADER_COMMAND_PAIR "0x4C,0x31" CACHE STRING "The command pair sent ahead of the loader")
set(FWX_MODEM_CODE_COMMAND_PAIR "0x4D,0x32" CACHE STRING "The command pair sent ahead of the modem code")

foreach(list_var FWX_ACCESS_CODE FWX_ACK_VALUES FWX_LOADER_COMMAND_PAIR FWX_MODEM_CODE_COMMAND_PAIR FWX_SYNC_BYTE)
  string(REPLACE "," ";" items "${${list_var}}")
  list(LENGTH items count)
  set(${list_var}_COUNT ${count})
endforeach()
if(NOT FWX_ACCESS_CODE_COUNT EQUAL 8 OR NOT FWX_ACK_VALUES_COUNT EQUAL 3 OR NOT FWX_SYNC_BYTE_COUNT EQUAL 1
   OR NOT FWX_LOADER_COMMAND_PAIR_COUNT EQUAL 2 OR NOT FWX_MODEM_CODE_COMMAND_PAIR_COUNT EQUAL 2)
  message(FATAL_ERROR "protocol profile: the access code needs 8 values, the ack values 3, the sync byte 1 and each command pair 2")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/protocol_profile.h.in ${CMAKE_BINARY_DIR}/generated/protocol_profile.h @ONLY)
