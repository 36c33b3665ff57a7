# The short sale every demonstration and package test sends: status, open a
# ticket, one item, the payment, close. Source it, then:
#   sale_post URL DOCUMENT    prints the answer (curl, JSON)
#   sale_run URL [quiet]      sends SALE_DOCUMENTS in order; without quiet
#                             prints each request as a curl line and its answer
SALE_DOCUMENTS=(
  '{"ConsultarEstado":{"CodigoComprobante":"Tique","Secuencia":"1"}}'
  '{"AbrirDocumento":{"CodigoComprobante":"83","Secuencia":"2"}}'
  '{"ImprimirItem":{"Descripcion":"Café con leche","Cantidad":"1","PrecioUnitario":"2.50","CondicionIVA":"7","AlicuotaIVA":"21.00","OperacionMonto":"M","MagnitudImpuestoInterno":"0","ModoBaseTotal":"T","Secuencia":"3"}}'
  '{"ImprimirPago":{"Descripcion":"Efectivo","Monto":"2.50","Operacion":"T","Secuencia":"4"}}'
  '{"CerrarDocumento":{"Secuencia":"5"}}'
)

sale_post() {
  curl -s --max-time 30 -H 'Content-Type: application/json' --data "$2" "$1"
}

sale_run() {
  local url=$1 quiet=${2:-} doc
  for doc in "${SALE_DOCUMENTS[@]}"; do
    if [ -z "$quiet" ]; then
      echo "\$ curl -s -H 'Content-Type: application/json' --data '$doc' $url"
      sale_post "$url" "$doc"
      echo
      echo
    else
      sale_post "$url" "$doc" || return 1
      echo
    fi
  done
}
