select *
  from (select e.codigo_empresa,
               '(' || to_char(e.codigo_empresa, '09') || ') ' || e.razao_social razao_social,
               e.uf
          from karvo_fis.empresa e
         where e.codigo_empresa in (select p.codigo_empresa from karvo.empresas_permitidas p))
 where codigo_empresa = :codigo_empresa
 order by razao_social
