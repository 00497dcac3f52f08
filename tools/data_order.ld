/* The static data that a session writes, side by side at the end of the written data and
   the start of the zeroed: an idle session's copies of these pages are its own, and the
   rest stays shared with the file or untouched. Found by comparing an idle session's data
   with the program's file; an object left out only costs a page, never a wrong program. */
SECTIONS
{
  .data.written :
  {
    *terminal_signals.cpp.o(.data .data.*)
    *libtinfo.a:lib_data.o(.data .data.*)
    *libc.a:libc-start.o(.data .data.*)
    *libc.a:malloc.o(.data .data.*)
    *libc.a:tzset.o(.data .data.*)
    *libc.a:init-misc.o(.data .data.*)
    *libc.a:dl-support.o(.data .data.*)
    *libc.a:enbl-secure.o(.data .data.*)
    *libc.a:elision-conf.o(.data .data.*)
  }
  /* The C library's pointers to free at exit, the time zone's among them. */
  __libc_freeres_ptrs (NOLOAD) : { *(__libc_freeres_ptrs) }
  .bss.written (NOLOAD) :
  {
    *crtbeginT.o(.bss .bss.*)
    *main.cpp.o(.bss .bss.*)
    *status_clock.cpp.o(.bss .bss.*)
    *terminal_console.cpp.o(.bss .bss.*)
    *terminal_signals.cpp.o(.bss .bss.*)
    *screen_model.cpp.o(.bss .bss.*)
    *screen.cpp.o(.bss .bss.*)
    *libtinfo.a:lib_setup.o(.bss .bss.*)
    *libtinfo.a:lib_tputs.o(.bss .bss.*)
    *libtinfo.a:lib_baudrate.o(.bss .bss.*)
    *libtinfo.a:comp_captab.o(.bss .bss.*)
    *libstdc++.a:eh_alloc.o(.bss .bss.*)
    *libgcc_eh.a:unwind-dw2-fde-dip.o(.bss .bss.*)
    *libc.a:libc-start.o(.bss .bss.*)
    *libc.a:libc-tls.o(.bss .bss.*)
    *libc.a:cxa_atexit.o(.bss .bss.*)
    *libc.a:malloc.o(.bss .bss.*)
    *libc.a:tzset.o(.bss .bss.*)
    *libc.a:tzfile.o(.bss .bss.*)
    *libc.a:environ.o(.bss .bss.*)
    *libc.a:brk.o(.bss .bss.*)
    *libc.a:dl-debug-symbols.o(.bss .bss.*)
    *libc.a:dl-support.o(.bss .bss.*)
    *libc.a:init-first.o(.bss .bss.*)
    *libc.a:vars.o(.bss .bss.*)
    *libc.a:dl-load.o(.bss .bss.*)
  }
}
INSERT BEFORE .bss;
