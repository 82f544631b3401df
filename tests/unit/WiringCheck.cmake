# SPDX-License-Identifier: GPL-3.0-or-later
# The windows are connected in one place, core/WireWindows.cpp, which the program and the tests
# both call: no copy of the wiring for the tests, no window connected to another elsewhere.
# Run as `cmake -DROOT=<source folder> -P WiringCheck.cmake`; a finding fails the run.

set(problems "")

if(EXISTS "${ROOT}/tests/support/WiredWindows.h")
  list(APPEND problems "tests/support/WiredWindows.h: a copy of the wiring for the tests")
endif()

# The tests' fixture makes fakes and calls the wiring; it builds no window of its own.
file(READ "${ROOT}/tests/support/FakeServices.h" fixture)
if(NOT fixture MATCHES "#include \"core/WireWindows.h\"" OR NOT fixture MATCHES "WireWindows\\(")
  list(APPEND problems "tests/support/FakeServices.h: does not build the windows through WireWindows")
endif()
if(fixture MATCHES "make_unique<(MainWindow|AlarmEditor|NotificationWindow|CalendarWindow)>")
  list(APPEND problems "tests/support/FakeServices.h: builds a window itself")
endif()

# A test that drives the editor and the notification window together takes them from the wiring.
file(GLOB_RECURSE tests "${ROOT}/tests/*.cpp")
foreach(test IN LISTS tests)
  file(READ "${test}" text)
  if(text MATCHES "frmOnAlarm" AND text MATCHES "frmAlarm" AND NOT text MATCHES "#include \"FakeServices.h\"")
    file(RELATIVE_PATH name "${ROOT}" "${test}")
    list(APPEND problems "${name}: wires the windows without core's wiring")
  endif()
endforeach()

# In the program, the connections between windows live in the wiring alone.
file(GLOB_RECURSE sources "${ROOT}/src/*.cpp" "${ROOT}/src/*.h")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  if(name STREQUAL "src/core/WireWindows.cpp")
    continue()
  endif()
  file(READ "${source}" text)
  foreach(link IN ITEMS "&NotificationWindow::EditRequested" "&CalendarWindow::ShowCalendar"
                        "SetMainWindowVisible\\(\\[" "\\.Dispatch\\(" "OnPostponed = "
                        "&ClockChangeNotice::")
    if(text MATCHES "${link}")
      list(APPEND problems "${name}: connects windows outside core/WireWindows.cpp (${link})")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The windows are wired outside core/WireWindows.cpp:\n  ${text}")
endif()
message(STATUS "The windows are wired in core/WireWindows.cpp alone")
