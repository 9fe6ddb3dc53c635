; Route control file of node 100/5, carried out after packing: Zarv -c with -sA by day,
; -sB at night. Lines before the first "sched" line are carried out in every pass.
unhold 100/2            ; 100/2 has called in: its held mail goes out normally

sched A                 ; daytime
direct 100/1            ; 100/1 is called directly, never through a host
route                   ; other normal packets go through the host of their net
normhold 300/all        ; nothing to do: net 300 was left by the prescan file
poll 100/9              ; make sure the mailer calls 100/9

schedule B              ; night
send 300/all            ; net 300 goes out again ...
normcrash 300/7         ; ... and 300/7 at once
