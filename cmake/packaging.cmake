# Debian package of the two programs, the desktop entry, the icon, the manual
# and the example exercises:
# `make package` (preset `package`, its own Release build in build/package).
set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME corvelan-rc)
set(CPACK_PACKAGE_VENDOR "Corvelan RC")
set(CPACK_PACKAGE_CONTACT "Corvelan RC maintainers <maintainers@users.noreply.c-seed-f4ac40ce.example>")
# Shown in package managers; the first line is the summary, the rest the
# long description, Spanish first as the program is.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "simulador de control PID de un circuito RC / PID control trainer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Simulador para la enseñanza del control: un regulador PID gobierna en tiempo
real, a 100 Hz, la carga de un condensador a través de una resistencia.
Se ajusta a mano o por el método de la sensibilidad última de
Ziegler-Nichols, y cada ensayo se puede grabar en un archivo CSV.
Incluye la ventana corvelan-rc y el simulador sin ventana corvelan-sim.

Training simulator for control: a PID controller drives, in real time at
100 Hz, the charge of a capacitor through a resistor. It is tuned by hand
or by the Ziegler-Nichols ultimate-sensitivity method, and each run can be
recorded to a CSV file. Contains the window corvelan-rc (in Spanish) and
the headless simulator corvelan-sim.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library packages come from dpkg-shlibdeps. The window also needs Qt's
# platform plugins, which libqt6gui6 only recommends, and Qt's own Spanish
# texts for the file dialogs and standard buttons; Wine's Tahoma-like face
# gives the window its intended look but is not needed to run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CORVELAN_BUILD_UI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wine)
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/")

include(CPack)
