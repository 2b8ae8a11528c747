# The install's folders, shared by the install rules (packaging/) and the window program, which
# finds the installed workloads and data from its own folder (app/InstallLayout.h).
include(GNUInstallDirs)

# The workloads are RISC-V programs that only the simulators run, not commands: they are the
# package's own, in lib/zemlo as Debian keeps private programs (not the multiarch library folder,
# since they do not belong to the host's architecture).
set(ZEMLO_INSTALL_WORKLOADDIR lib/zemlo)
# Their inputs and the animation clip.
set(ZEMLO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/zemlo)

# The same folders seen from the programs' folder: ../lib/zemlo and ../share/zemlo for the usual
# layout, whatever the prefix (so a tree staged under DESTDIR finds its own files).
file(RELATIVE_PATH ZEMLO_WORKLOADS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ZEMLO_INSTALL_WORKLOADDIR})
file(RELATIVE_PATH ZEMLO_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ZEMLO_INSTALL_DATADIR})
