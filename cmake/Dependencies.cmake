# Third-party libraries, compiled from the sources of Debian's packages. scripts/lib/setup.sh fetches them.
set(VEZZO_DEPS_DIR ${PROJECT_SOURCE_DIR}/build/deps CACHE PATH "Holds the sources of tinyxml and cpp-httplib")
set(VEZZO_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "Holds the sources of GoogleTest")

set(tinyxml ${VEZZO_DEPS_DIR}/tinyxml)
add_library(TinyXml STATIC ${tinyxml}/tinyxml.cpp ${tinyxml}/tinyxmlerror.cpp ${tinyxml}/tinyxmlparser.cpp)
target_include_directories(TinyXml SYSTEM PUBLIC ${tinyxml})
# TinyXML asserts on some malformed input that it goes on to refuse properly.
target_compile_definitions(TinyXml PUBLIC TIXML_USE_STL PRIVATE NDEBUG)

add_library(HttpLib INTERFACE)
target_include_directories(HttpLib SYSTEM INTERFACE ${VEZZO_DEPS_DIR}/cpp-httplib)
target_link_libraries(HttpLib INTERFACE ws2_32)

set(gtest ${VEZZO_GOOGLETEST_DIR}/googletest)
set(gmock ${VEZZO_GOOGLETEST_DIR}/googlemock)
add_library(GoogleTest STATIC ${gtest}/src/gtest-all.cc ${gmock}/src/gmock-all.cc)
target_include_directories(GoogleTest SYSTEM PUBLIC ${gtest}/include ${gmock}/include PRIVATE ${gtest} ${gmock})
