; /srv/bbs/route.ctl of node 1:100/5, the control file of both Zarv runs.
; Every run: mail for the other zones goes through the uplink, in its normal packet.
routeto 100/0 2:all 3:all 4:all
; Day (Zarv -sA): the host picks its normal mail up when it calls; crash mail and the
; mail for the other nodes of the net wait for the night.
sched a
normhold 100/0
leave 100/all
; Night (Zarv -sB): everything goes. The other nodes' mail goes through the host, and the
; host gets its normal mail as an ARC bundle, sent direct.
sched b
send 100/all
route
arcto 100/0
