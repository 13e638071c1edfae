/* JavaScript version of QUORBEL file. Created with Quorjet.exe from Velmora (Orrikan). */ 
var VAR = new Array(10); 
function QBVAR(n,v,c,d,e) {this.NAME=n; this.VALUES=v; this.CODES=c; this.DOMAIN=d; this.ELIMINATION=e; } 
for (i=0;i<10;i++) { VAR[i] = new QBVAR('','','','',''); } 
/***************************************************************/ 
NVAR=0;
DATA=[
1,2;
];
