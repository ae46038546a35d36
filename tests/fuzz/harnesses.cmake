# The fuzz harnesses and the code each one needs, shared by the replay build (tests/fuzz) and the libFuzzer
# build (tests/fuzz/libfuzzer). Paths are from the project root. The code under test is compiled into each
# harness rather than linked from the project's libraries, so neither build needs SystemC; the headers of the
# project's libraries that a harness includes are listed with it.
set(OMBRIX_FUZZ_HARNESSES json_decoder schema_compiler wire_decoder program_loader)

set(OMBRIX_FUZZ_json_decoder_SOURCES tests/fuzz/json_decoder_fuzz.cpp tests/fuzz/datum_walker.h
  tests/fuzz/datum_walker.cpp)
foreach(record IN ITEMS ConfigFileUtils AddressRangeInfo CPUCachesInfo CompiledCoreInfo CoreInfo ModuleRoutingInfo
                        ModuleSlaveAdapterFIFOInfo MonitoringEngineInfo MonitoringInterconnect ProcessorDebugging
                        ProcessorFifo ProcessorFifoAdapter ProcessorMemories ResetManagerInfo)
  list(APPEND OMBRIX_FUZZ_json_decoder_SOURCES src/hw/src/json/headers/${record}.h)
endforeach()
set(OMBRIX_FUZZ_json_decoder_LIBS ombrix_avro)

set(OMBRIX_FUZZ_schema_compiler_SOURCES tests/fuzz/schema_compiler_fuzz.cpp tests/fuzz/datum_walker.h
  tests/fuzz/datum_walker.cpp)
set(OMBRIX_FUZZ_schema_compiler_LIBS ombrix_avro)

set(OMBRIX_FUZZ_wire_decoder_SOURCES tests/fuzz/wire_decoder_fuzz.cpp include/parvex/tlm_transport.h
  parvex/tlm_transport.cpp include/parvex/avro_marshaller.h parvex/avro_marshaller.cpp)
set(OMBRIX_FUZZ_wire_decoder_LIBS ombrix_avro)

set(OMBRIX_FUZZ_program_loader_SOURCES tests/fuzz/program_loader_fuzz.cpp cpp/IDebuggable.h cpp/OmbrixISSUtility.h
  cpp/OmbrixISSUtility.cpp cpp/OmbrixDisplayImpl.cpp cpp/OmbrixIoUtility.cpp cpp/display_redirect.h
  cpp/display_redirect.cpp tests/support/log_file.cpp)
set(OMBRIX_FUZZ_program_loader_LIBS PkgConfig::LIBELF)
